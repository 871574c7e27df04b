// Exports a sample order into a visible Calc window, the way the program does, and saves a
// screenshot of the screen, so a person can see what the user gets. Meant for a virtual display
// (scripts/calc-screenshot runs it under xvfb-run) with the full office installed; the office runs
// on a pipe and a profile of its own and is ended afterwards.
//
//   calc_export_demo <screenshot.png> [office program, "soffice" by default]
#include "order/CalcDocument.h"
#include "order/CalcOrderExport.h"
#include "order/OfficeConnection.h"
#include "order/TextGrid.h"
#include "platform/Error.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/XDesktop2.hpp>

#include <csignal>
#include <cstdio>

using namespace kv;

namespace {

// A first start would greet the user with tips and release notes over the document.
bool writeQuietProfile(const QString& profile)
{
    if (!QDir().mkpath(profile + QStringLiteral("/user")))
        return false;
    QFile file(profile + QStringLiteral("/user/registrymodifications.xcu"));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="ShowTipOfTheDay" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="FirstRun" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Setup/Product"><prop oor:name="ooSetupLastVersion" oor:op="fuse"><value>99.0</value></prop></item>
</oor:items>
)");
    return file.flush();
}

TextGrid sampleOrder()
{
    TextGrid grid(6, 1);
    grid.appendRow({QStringLiteral("0012"), QStringLiteral("Молоко «Весёлый молочник» 3,2% 1 л"),
                    QStringLiteral("шт"), QStringLiteral("12"), QStringLiteral("89,5"),
                    QStringLiteral("1074")});
    grid.appendRow({QStringLiteral("А-17"), QStringLiteral("Сыр «Российский» & масло"),
                    QStringLiteral("кг"), QStringLiteral("2"), QStringLiteral("650,25"),
                    QStringLiteral("1300,5")});
    grid.appendRow({QStringLiteral("30215"), QStringLiteral("Кефир 1% 0,9 л"), QStringLiteral("шт"),
                    QStringLiteral("20"), QStringLiteral("71"), QStringLiteral("1420")});
    return grid;
}

void endOffice(const OfficeConnection& connection)
{
    try {
        css::frame::Desktop::create(connection.context)->terminate();
    } catch (const css::uno::Exception&) {
        // The office drops the bridge while it ends.
    }
    if (connection.startedProcessId <= 0)
        return;
    for (int waited = 0; waited < 100; ++waited) {
        if (!QFileInfo::exists(QStringLiteral("/proc/%1").arg(connection.startedProcessId)))
            return;
        QThread::msleep(100);
    }
    ::kill(static_cast<pid_t>(connection.startedProcessId), SIGTERM);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: calc_export_demo <screenshot.png> [office program]\n");
        return 2;
    }
    const QString screenshot = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    QTemporaryDir folder;
    if (!folder.isValid() || !writeQuietProfile(folder.filePath(QStringLiteral("profile")))) {
        std::fprintf(stderr, "calc_export_demo: cannot prepare a temporary office profile\n");
        return 1;
    }
    OfficeSettings office;
    office.pipeName = QStringLiteral("kvaltor_demo_%1").arg(QCoreApplication::applicationPid());
    office.program = argc == 3 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("soffice");
    office.arguments = officeStartArguments(office.pipeName)
                       << QStringLiteral("-env:UserInstallation=") +
                              TOOCalc::FileNameToURL(folder.filePath(QStringLiteral("profile")));
    office.startDeadline = std::chrono::seconds(60);

    try {
        const OfficeConnection connection = connectToOffice(office);
        const TextGrid grid = sampleOrder();
        exportOrderToCalc({QStringLiteral(KVALTOR_CALC_TEMPLATE), &grid, QStringLiteral("3794,5"),
                           QStringLiteral("ООО «Ромашка»")},
                          {}, true, office);
        // Let the window come up and paint before the picture is taken.
        QThread::sleep(5);
        const int result =
            QProcess::execute(QStringLiteral("import"),
                              {QStringLiteral("-window"), QStringLiteral("root"), screenshot});
        endOffice(connection);
        if (result != 0 || !QFileInfo(screenshot).isFile()) {
            std::fprintf(stderr, "calc_export_demo: the screenshot failed (import: %d)\n", result);
            return 1;
        }
    } catch (const Error& error) {
        std::fprintf(stderr, "calc_export_demo: %s\n", error.message().toLocal8Bit().constData());
        return 1;
    }
    std::printf("Screenshot: %s\n", screenshot.toLocal8Bit().constData());
    return 0;
}
