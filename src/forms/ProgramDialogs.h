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
        : form2(state), form3(state), form4(state, secrets), fmAbout1(state),
          formSettings(state, secrets), formExport(state)
    {
    }

    TForm2 form2;
    TForm3 form3;
    TForm4 form4;
    TFmAbout1 fmAbout1;
    TFormSettings formSettings;
    TFormExport formExport;
    Tfmlegend fmlegend;

    AppWindows windows()
    {
        return {&form2, &form3, &form4, &fmAbout1, &formSettings, &formExport, &fmlegend};
    }
};

} // namespace kv
