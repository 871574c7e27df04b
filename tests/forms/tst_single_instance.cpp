// One running program per data folder, with the real program started as processes: a second
// start on the same folder brings the first one's window to the front and ends without touching
// a file (in the program's own folder and in a user's folder), the lock of a program killed
// with SIGKILL is taken over, a holder that does not answer is told to the user, and programs
// on two folders run side by side.

#include "app/InstallationFolder.h"
#include "app/SingleInstance.h"
#include "config/IniFile.h"
#include "forms/MessageBox.h"
#include "forms/support/MessageRecorder.h"
#include "support/OneLineInstallation.h"
#include "support/ProgramProcess.h"

#include <QApplication>
#include <QLockFile>
#include <QTest>
#include <QWidget>

#include <csignal>

using namespace kv;
using kv::test::folderSnapshot;
using kv::test::programAnswers;
using kv::test::ProgramFolder;

namespace {

// A second start on a running program's folder gets its answer well within this.
constexpr int kSecondStartMs = 20000;

void layOutInstallation(const ProgramFolder& folder)
{
    static const QByteArray table = test::oneGoodsPriceTable();
    test::layOutOneLineInstallation(folder.path(), table, QStringLiteral("ООО «Ромашка»"));
    ini::writeValue(folder.file(QStringLiteral("settings.ini")), QStringLiteral("OptionsWork"),
                    QStringLiteral("minusdate"), QStringLiteral("30"));
}

qint64 lockHolder(const QString& dataFolder)
{
    QLockFile lock(dataFolder + SingleInstance::lockFileName());
    qint64 pid = 0;
    QString host;
    QString application;
    return lock.getLockInfo(&pid, &host, &application) ? pid : 0;
}

} // namespace

class SingleInstanceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void secondStartTouchesNothing_data();
    void secondStartTouchesNothing();
    void runningWindowComesToFront();
    void silentHolderIsToldToTheUser();
    void killedHolderIsTakenOver();
    void twoFoldersRunSideBySide();

private:
    QStringList m_messages;
};

void SingleInstanceTest::init()
{
    m_messages.clear();
    test::recordMessages(m_messages);
}

void SingleInstanceTest::cleanup()
{
    setMessageInterceptor({});
}

void SingleInstanceTest::secondStartTouchesNothing_data()
{
    QTest::addColumn<bool>("shared");
    QTest::newRow("program's folder") << false;
    // The package's folder is never written: each user's files are laid out in a folder of
    // their own, which a second start must not lay out again.
    QTest::newRow("user's folder") << true;
}

void SingleInstanceTest::secondStartTouchesNothing()
{
    QFETCH(bool, shared);
    ProgramFolder installation;
    layOutInstallation(installation);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path());
    QString dataFolder = installation.path();
    if (shared) {
        test::writeBytes(installation.file(InstallationFolder::sharedMarkerFile()), "");
        dataFolder = home.path() + QStringLiteral("/Kvaltor/");
    }

    const auto first = installation.start(environment);
    QVERIFY(programAnswers(dataFolder, *first));
    QCOMPARE(lockHolder(dataFolder), first->processId());
    if (shared) {
        // A file the user removed since: a second start that laid the folder out again would
        // bring it back.
        QVERIFY(QFile::remove(dataFolder + QStringLiteral("news.spr")));
    }
    const QMap<QString, QByteArray> before = folderSnapshot(dataFolder);
    const QMap<QString, QByteArray> programFilesBefore = folderSnapshot(installation.path());
    QVERIFY(before.contains(QStringLiteral("key.sir")));
    QVERIFY(before.contains(SingleInstance::lockFileName()));
    // What the first said so far, its answer to programAnswers() included.
    while (first->waitForReadyRead(200)) {
    }
    first->readAllStandardError();

    const auto second = installation.start(environment);
    QVERIFY(second->waitForFinished(kSecondStartMs));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    // 0: the running program answered that its window is in front; 1 would be the message
    // for a program that did not answer.
    QCOMPARE(second->exitCode(), 0);
    QCOMPARE(first->state(), QProcess::Running);
    // The offscreen platform tells of every window raised.
    QByteArray firstOutput;
    QTRY_VERIFY2((firstOutput += first->readAllStandardError()).contains("raise()"),
                 "the running program's window was not raised");

    QCOMPARE(folderSnapshot(dataFolder), before);
    QCOMPARE(folderSnapshot(installation.path()), programFilesBefore);
    test::killProgram(*first);
}

void SingleInstanceTest::runningWindowComesToFront()
{
    // This process holds the folder, as the program would, with its window minimised; the
    // real program started on the folder must bring it back.
    ProgramFolder installation;
    layOutInstallation(installation);
    SingleInstance holder(installation.path());
    QCOMPARE(holder.claim(), SingleInstance::Claim::Claimed);
    QWidget window;
    window.setWindowTitle(QStringLiteral("running program"));
    window.showMinimized();
    QVERIFY(QTest::qWaitForWindowExposed(&window) || window.isMinimized());
    holder.setWindow(&window);
    QVERIFY(window.isMinimized());
    const QMap<QString, QByteArray> before = folderSnapshot(installation.path());

    const auto second = installation.start();
    // The answer needs this process's event loop.
    QTRY_COMPARE_WITH_TIMEOUT(second->state(), QProcess::NotRunning, kSecondStartMs);
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    QVERIFY(!window.isMinimized());
    QVERIFY(window.isVisible());
    QTRY_VERIFY(window.isActiveWindow());
    QCOMPARE(folderSnapshot(installation.path()), before);
    QVERIFY(m_messages.isEmpty());
}

void SingleInstanceTest::silentHolderIsToldToTheUser()
{
    // A running program that cannot answer (stopped here; busy for real in a long export):
    // the next start says that the program runs in this folder and touches nothing.
    ProgramFolder installation;
    layOutInstallation(installation);
    const auto first = installation.start();
    QVERIFY(programAnswers(installation.path(), *first));
    QCOMPARE(::kill(pid_t(first->processId()), SIGSTOP), 0);
    const QMap<QString, QByteArray> before = folderSnapshot(installation.path());

    const InstallationFolder folder(installation.path());
    SingleInstance second(folder.dataFolder());
    QCOMPARE(claimDataFolder(folder, second, std::chrono::milliseconds(500)),
             std::optional<int>(1));
    QCOMPARE(m_messages.size(), 1);
    QVERIFY2(m_messages.constFirst().startsWith(QStringLiteral("Программа уже запущена в папке «") +
                                                QDir::toNativeSeparators(installation.path()) +
                                                QStringLiteral("»")),
             qPrintable(m_messages.constFirst()));
    QCOMPARE(folderSnapshot(installation.path()), before);

    ::kill(pid_t(first->processId()), SIGCONT);
    test::killProgram(*first);
}

void SingleInstanceTest::killedHolderIsTakenOver()
{
    ProgramFolder installation;
    layOutInstallation(installation);
    const auto killed = installation.start();
    QVERIFY(programAnswers(installation.path(), *killed));
    const qint64 killedPid = killed->processId();
    test::killProgram(*killed);
    // SIGKILL left the lock and the socket behind.
    QCOMPARE(lockHolder(installation.path()), killedPid);

    const auto next = installation.start();
    QVERIFY2(programAnswers(installation.path(), *next),
             "the program did not start on the folder of a killed one");
    QCOMPARE(lockHolder(installation.path()), next->processId());
    // And it holds the folder for real: one more start only brings it to the front.
    const auto third = installation.start();
    QVERIFY(third->waitForFinished(kSecondStartMs));
    QCOMPARE(third->exitCode(), 0);
    QCOMPARE(next->state(), QProcess::Running);
    test::killProgram(*next);
}

void SingleInstanceTest::twoFoldersRunSideBySide()
{
    ProgramFolder a;
    ProgramFolder b;
    layOutInstallation(a);
    layOutInstallation(b);
    QVERIFY(SingleInstance::serverName(a.path()) != SingleInstance::serverName(b.path()));
    const auto inA = a.start();
    const auto inB = b.start();
    QVERIFY(programAnswers(a.path(), *inA));
    QVERIFY(programAnswers(b.path(), *inB));
    QCOMPARE(lockHolder(a.path()), inA->processId());
    QCOMPARE(lockHolder(b.path()), inB->processId());

    const auto secondInA = a.start();
    QVERIFY(secondInA->waitForFinished(kSecondStartMs));
    QCOMPARE(secondInA->exitCode(), 0);
    QCOMPARE(inA->state(), QProcess::Running);
    QCOMPARE(inB->state(), QProcess::Running);
    test::killProgram(*inA);
    test::killProgram(*inB);
}

QTEST_MAIN(SingleInstanceTest)
#include "tst_single_instance.moc"
