#include "app/FirstPaintReport.h"
#include "app/InstallationFolder.h"
#include "app/KvaltorApplication.h"
#include "app/SingleInstance.h"
#include "app/WheelToKey.h"
#include "config/ProtectedValue.h"
#include "forms/MainWindow.h"
#include "forms/ProgramDialogs.h"
#include "platform/AtomicFile.h"

#include <QDir>
#include <QTableView>

int main(int, char**)
{
    kv::ignoreFileSizeLimitSignal();
    // The program reads no command-line arguments, Qt's own options included.
    int qtArgc = 1;
    char programName[] = "Kvaltor";
    char* qtArgv[] = {programName, nullptr};
    kv::KvaltorApplication application(qtArgc, qtArgv);

    // The program's files live beside it when that folder is the user's to write, otherwise in
    // the user's own folder, laid out from the files beside it. The folder is claimed before
    // anything in it is read. A desktop launcher may start the program anywhere, so that
    // folder becomes the working one.
    const kv::InstallationFolder folder(QCoreApplication::applicationDirPath());
    kv::SingleInstance instance(folder.dataFolder());
    if (const std::optional<int> exitCode = kv::claimDataFolder(folder, instance))
        return *exitCode;
    const std::optional<QString> openedFolder = kv::openDataFolder(folder);
    if (!openedFolder)
        return 1;
    const QString dataDir = *openedFolder;
    QDir::setCurrent(dataDir);

    kv::TForm1 form1(dataDir);
    instance.setWindow(&form1);
    kv::ProgramDialogs dialogs(form1.state(), kv::userSecrets());
    form1.setWindows(dialogs.windows());

    kv::WheelToKey wheelToKey;
    application.installEventFilter(&wheelToKey);

    kv::reportFirstRowsPainted(*form1.DBGrid1);
    form1.show();
    return application.exec();
}
