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

// The seven dialogs of the program, each made at its first use and kept until the end; each
// accessor returns the same dialog every time.
class ProgramDialogs
{
public:
    // state: the main window's shared state; secrets: protects the passwords the settings
    // dialog stores. Both outlive the dialogs.
    ProgramDialogs(SharedState& state, SecretProtector& secrets)
        : m_quantityDialog([&state] { return std::make_unique<TForm2>(state); }),
          m_deleteDialog([&state] { return std::make_unique<TForm3>(state); }),
          m_transferDialog([&state, &secrets] { return std::make_unique<TForm4>(state, secrets); }),
          m_aboutWindow([&state] { return std::make_unique<TFmAbout1>(state); }),
          m_settingsDialog(
              [&state, &secrets] { return std::make_unique<TFormSettings>(state, secrets); }),
          m_exportDialog([&state] { return std::make_unique<TFormExport>(state); }),
          m_legendWindow([] { return std::make_unique<Tfmlegend>(); })
    {
    }

    TForm2& quantityDialog() { return m_quantityDialog.get(); }
    TForm3& deleteDialog() { return m_deleteDialog.get(); }
    TForm4& transferDialog() { return m_transferDialog.get(); }
    TFmAbout1& aboutWindow() { return m_aboutWindow.get(); }
    TFormSettings& settingsDialog() { return m_settingsDialog.get(); }
    TFormExport& exportDialog() { return m_exportDialog.get(); }
    Tfmlegend& legendWindow() { return m_legendWindow.get(); }

    AppWindows windows()
    {
        return {m_quantityDialog, m_deleteDialog, m_transferDialog, m_aboutWindow,
                m_settingsDialog, m_exportDialog, m_legendWindow};
    }

private:
    DialogSlot<TForm2> m_quantityDialog;
    DialogSlot<TForm3> m_deleteDialog;
    DialogSlot<TForm4> m_transferDialog;
    DialogSlot<TFmAbout1> m_aboutWindow;
    DialogSlot<TFormSettings> m_settingsDialog;
    DialogSlot<TFormExport> m_exportDialog;
    DialogSlot<Tfmlegend> m_legendWindow;
};

} // namespace kv
