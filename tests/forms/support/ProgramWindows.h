#pragma once

// The main window with its dialogs, as the program starts them.

#include "forms/MainWindow.h"
#include "forms/ProgramDialogs.h"

#include <QString>

namespace kv::test {

struct ProgramWindows
{
    ProgramWindows(const QString& dataDir, SecretProtector& secrets)
        : form(dataDir), dialogs(form.state(), secrets)
    {
        form.setWindows(dialogs.windows());
        form.show();
    }
    TForm1 form;
    ProgramDialogs dialogs;
};

} // namespace kv::test
