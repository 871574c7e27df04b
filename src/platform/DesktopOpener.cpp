#include "platform/DesktopOpener.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QUrl>

#include <chrono>

namespace kv {
namespace {

#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
// A desktop hands the file over and xdg-open ends at once; without a desktop environment it
// runs the program itself and ends only with it, so one still running after this has found one.
constexpr auto kOpenerAnswers = std::chrono::seconds(5);
constexpr auto kPollSlice = std::chrono::milliseconds(50);

// Openers still running when the program ends are left to run, as ending one could close the
// spreadsheet the user works in; they are kept here until they end.
QSet<QProcess*>& runningOpeners()
{
    // Never destroyed, so that the openers outlive the program's end untouched.
    static auto* const openers = new QSet<QProcess*>;
    return *openers;
}

// Qt's own opener here starts xdg-open detached and reports only that it started; its exit
// status is what tells whether a program took the file.
bool runXdgOpen(const QString& path)
{
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        return false;
    auto* process = new QProcess;
    process->setProgram(opener);
    // Absolute, so the path can never be taken for an option.
    process->setArguments({QFileInfo(path).absoluteFilePath()});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->setWorkingDirectory(QDir::homePath());
    process->start();
    if (!process->waitForStarted()) {
        delete process;
        return false;
    }
    QElapsedTimer waited;
    waited.start();
    while (std::chrono::milliseconds(waited.elapsed()) < kOpenerAnswers) {
        if (process->waitForFinished(static_cast<int>(kPollSlice.count()))) {
            const bool opened =
                process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
            delete process;
            return opened;
        }
        // The windows stay painted meanwhile.
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    // The program runs on; the object goes when it ends (deleting it now would kill it).
    runningOpeners().insert(process);
    QObject::connect(process, &QProcess::finished, process, [process] {
        runningOpeners().remove(process);
        process->deleteLater();
    });
    return true;
}
#endif

} // namespace

bool openInDesktop(const QString& path)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    return runXdgOpen(path);
#else
    // There the shell answers at once whether a program took the file.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
#endif
}

} // namespace kv
