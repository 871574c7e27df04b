#pragma once

#include "forms/AboutWindow.h"
#include "forms/AppWindows.h"
#include "forms/DeleteDialog.h"
#include "forms/ExportDialog.h"
#include "forms/LegendWindow.h"
#include "forms/QuantityDialog.h"
#include "forms/SettingsDialog.h"
#include "forms/SharedState.h"
#include "forms/TransferDialog.h"

namespace kv {

// The seven dialogs, created once in the program's order right after the main window and
// kept until the end.
struct ProgramDialogs
{
    // state: the main window's shared state; secrets: protects the passwords the settings
    // dialog stores.
    ProgramDialogs(SharedState& state, SecretProtector& secrets)
        : quantityDialog(state), deleteDialog(state), transferDialog(state, secrets),
          aboutWindow(state), settingsDialog(state, secrets), exportDialog(state)
    {
    }

    TForm2 quantityDialog;
    TForm3 deleteDialog;
    TForm4 transferDialog;
    TFmAbout1 aboutWindow;
    TFormSettings settingsDialog;
    TFormExport exportDialog;
    Tfmlegend legendWindow;

    AppWindows windows()
    {
        return {&quantityDialog, &deleteDialog, &transferDialog, &aboutWindow,
                &settingsDialog, &exportDialog, &legendWindow};
    }
};

} // namespace kv
