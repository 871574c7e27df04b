#pragma once

namespace kv {

class TForm2;
class TForm3;
class TForm4;
class TFmAbout1;
class TFormSettings;
class TFormExport;
class Tfmlegend;

// The program's dialogs, created once after the main window and kept until the end. The
// main window opens them through these.
struct AppWindows
{
    TForm2* quantityDialog = nullptr;
    TForm3* deleteDialog = nullptr;
    TForm4* transferDialog = nullptr;
    TFmAbout1* aboutWindow = nullptr;
    TFormSettings* settingsDialog = nullptr;
    TFormExport* exportDialog = nullptr;
    Tfmlegend* legendWindow = nullptr;
};

} // namespace kv
