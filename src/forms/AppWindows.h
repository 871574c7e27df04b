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
    TForm2* form2 = nullptr;
    TForm3* form3 = nullptr;
    TForm4* form4 = nullptr;
    TFmAbout1* fmAbout1 = nullptr;
    TFormSettings* formSettings = nullptr;
    TFormExport* formExport = nullptr;
    Tfmlegend* fmlegend = nullptr;
};

} // namespace kv
