// One running program per data folder, with the real program started as processes: a second
// start on the same folder brings the first one's window to the front and ends without touching
// a file (in the program's own folder and in a user's folder), the lock of a program killed
// with SIGKILL is taken over, a holder that does not answer is told to the user, and programs
// on two folders run side by side. The socket: its place and mode, a stale one replaced, a
// path too long refused, and peers of another user neither answered nor believed.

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
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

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

// An AF_UNIX address for a test's own socket.
sockaddr_un unixAddress(const QString& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = QFile::encodeName(path);
    if (std::size_t(bytes.size()) >= sizeof address.sun_path)
        qFatal("socket path too long: %s", bytes.constData());
    std::memcpy(address.sun_path, bytes.constData(), std::size_t(bytes.size()));
    return address;
}

constexpr uid_t kOtherUser = 65534; // nobody

// Runs the body in a child process as another user (root can switch to one; the suites run
// as root here); the body's return is the child's exit code. Only system calls in the body:
// the child of a threaded process.
pid_t runAsOtherUser(const std::function<int()>& body)
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setresgid(kOtherUser, kOtherUser, kOtherUser) != 0 ||
            ::setresuid(kOtherUser, kOtherUser, kOtherUser) != 0)
            ::_exit(100);
        ::_exit(body());
    }
    return child;
}

// The child's exit code once it has ended, the event loop running meanwhile; -1 when it did not
// end within the time.
int exitCodeOf(pid_t child, int timeoutMs = 10000)
{
    QDeadlineTimer deadline(timeoutMs);
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (deadline.hasExpired()) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return -1;
        }
        QTest::qWait(20);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Sets an environment variable for the scope (unset: a null value) and restores it.
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char* name, const QByteArray& value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedEnvironment()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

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

    void socketIsTheUsersAlone_data();
    void socketIsTheUsersAlone();
    void staleSocketIsReplaced();
    void tooLongSocketPathIsNeverCut_data();
    void tooLongSocketPathIsNeverCut();
    void otherUsersPeerIsNotAnswered();
    void otherUsersListenerIsNotBelieved();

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

void SingleInstanceTest::socketIsTheUsersAlone_data()
{
    QTest::addColumn<int>("runtimeMode"); // of the folder in XDG_RUNTIME_DIR; 0: unset
    QTest::addColumn<bool>("inRuntimeFolder");
    QTest::newRow("private runtime folder") << 0700 << true;
    // Not what the standard promises: another user could have put a file under the name.
    QTest::newRow("shared runtime folder") << 0777 << false;
    QTest::newRow("no runtime folder") << 0 << false;
}

void SingleInstanceTest::socketIsTheUsersAlone()
{
    QFETCH(int, runtimeMode);
    QFETCH(bool, inRuntimeFolder);
    QTemporaryDir runtime;
    QTemporaryDir temp;
    QVERIFY(runtime.isValid() && temp.isValid());
    QVERIFY(::chmod(QFile::encodeName(runtime.path()).constData(), mode_t(runtimeMode)) == 0);
    const ScopedEnvironment runtimeVariable(
        "XDG_RUNTIME_DIR", runtimeMode ? QFile::encodeName(runtime.path()) : QByteArray());
    const ScopedEnvironment tempVariable("TMPDIR", QFile::encodeName(temp.path()));
    ProgramFolder installation;
    layOutInstallation(installation);

    // The umask lets anything through: the mode must not come from it.
    const mode_t umask = ::umask(0);
    SingleInstance holder(installation.path());
    const auto claim = holder.claim();
    ::umask(umask);
    QCOMPARE(claim, SingleInstance::Claim::Claimed);
    const QString address = SingleInstance::socketAddress(installation.path());
    QCOMPARE(QFileInfo(address).path(), inRuntimeFolder ? runtime.path() : temp.path());
    QCOMPARE(QFileInfo(address).fileName(), SingleInstance::serverName(installation.path()));
    struct stat info;
    QCOMPARE(::stat(QFile::encodeName(address).constData(), &info), 0);
    QVERIFY(S_ISSOCK(info.st_mode));
    QCOMPARE(info.st_mode & 07777, mode_t(S_IRUSR | S_IWUSR));
    QCOMPARE(info.st_uid, ::getuid());
}

void SingleInstanceTest::staleSocketIsReplaced()
{
    // A socket file whose listener is gone, as a killed program leaves it, and no lock: the
    // program started there must listen under the name all the same.
    ProgramFolder installation;
    layOutInstallation(installation);
    const QString address = SingleInstance::socketAddress(installation.path());
    const sockaddr_un where = unixAddress(address);
    const int dead = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(dead >= 0);
    QCOMPARE(::bind(dead, reinterpret_cast<const sockaddr*>(&where), sizeof where), 0);
    QCOMPARE(::listen(dead, 1), 0);
    ::close(dead);
    QVERIFY(QFileInfo::exists(address));

    const auto program = installation.start();
    QVERIFY2(programAnswers(installation.path(), *program),
             "the program did not take over the stale socket");
    test::killProgram(*program);
}

void SingleInstanceTest::tooLongSocketPathIsNeverCut_data()
{
    QTest::addColumn<int>("extra"); // bytes beyond what a socket path can hold
    QTest::newRow("just fits") << 0;
    QTest::newRow("one byte too long") << 1;
}

void SingleInstanceTest::tooLongSocketPathIsNeverCut()
{
    // A cut path would name another socket: a start that cannot listen where later starts
    // look runs all the same, and a later start is not answered, as with any socket that
    // cannot be made.
    QFETCH(int, extra);
    QTemporaryDir base;
    QVERIFY(base.isValid());
    ProgramFolder installation;
    layOutInstallation(installation);
    const QString name = SingleInstance::serverName(installation.path());
    const qsizetype room = qsizetype(sizeof sockaddr_un::sun_path) - 1;
    const qsizetype folderLength = room + extra - name.size() - 1;
    QString folder = base.path() + QLatin1Char('/');
    folder += QString(folderLength - folder.size(), QLatin1Char('d'));
    QVERIFY(QDir().mkpath(folder));
    const ScopedEnvironment runtimeVariable("XDG_RUNTIME_DIR", QByteArray());
    const ScopedEnvironment tempVariable("TMPDIR", QFile::encodeName(folder));

    const InstallationFolder installationFolder(installation.path());
    SingleInstance instance(installationFolder.dataFolder());
    QCOMPARE(claimDataFolder(installationFolder, instance), std::nullopt);
    QVERIFY(m_messages.isEmpty());
    if (extra == 0) {
        QCOMPARE(QFile::encodeName(SingleInstance::socketAddress(installation.path())).size(),
                 room);
        QVERIFY(QFileInfo::exists(folder + QLatin1Char('/') + name));
        return;
    }
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
             QStringList());
    SingleInstance later(installationFolder.dataFolder());
    QCOMPARE(later.claim(std::chrono::milliseconds(300)), SingleInstance::Claim::NotAnswered);
}

void SingleInstanceTest::otherUsersPeerIsNotAnswered()
{
    // Root reaches a socket of any mode; opened up here, it stands for that: another user's
    // process that connects gets no answer and does not bring the window up.
    const ScopedEnvironment runtimeVariable("XDG_RUNTIME_DIR", QByteArray());
    const ScopedEnvironment tempVariable("TMPDIR", "/tmp");
    ProgramFolder installation;
    layOutInstallation(installation);
    SingleInstance holder(installation.path());
    QCOMPARE(holder.claim(), SingleInstance::Claim::Claimed);
    QWidget window;
    window.showMinimized();
    holder.setWindow(&window);
    const QString address = SingleInstance::socketAddress(installation.path());
    QCOMPARE(::chmod(QFile::encodeName(address).constData(), 0666), 0);
    const sockaddr_un where = unixAddress(address);

    // 0: connected and closed unanswered; 1: answered; 2: could not connect.
    const pid_t child = runAsOtherUser([&where] {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0)
            return 2;
        pollfd entry{fd, POLLIN, 0};
        char byte = 0;
        return ::poll(&entry, 1, 5000) == 1 && ::read(fd, &byte, 1) == 1 ? 1 : 0;
    });
    QVERIFY(child > 0);
    QCOMPARE(exitCodeOf(child), 0);
    QVERIFY(window.isMinimized());
}

void SingleInstanceTest::otherUsersListenerIsNotBelieved()
{
    // Another user's process listening under the name in the shared temporary folder, saying
    // what the program says: a start on the held folder must not take it for the program.
    const ScopedEnvironment runtimeVariable("XDG_RUNTIME_DIR", QByteArray());
    const ScopedEnvironment tempVariable("TMPDIR", "/tmp");
    ProgramFolder installation;
    layOutInstallation(installation);
    QLockFile held(installation.file(SingleInstance::lockFileName()));
    QVERIFY(held.tryLock(0));
    const QString address = SingleInstance::socketAddress(installation.path());
    const sockaddr_un where = unixAddress(address);
    int ready[2];
    QCOMPARE(::pipe(ready), 0);
    const pid_t child = runAsOtherUser([&where, &ready] {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0 ||
            ::chmod(where.sun_path, 0666) != 0 || ::listen(fd, 8) != 0)
            return 2;
        (void)!::write(ready[1], "l", 1);
        for (;;) {
            const int peer = ::accept(fd, nullptr, nullptr);
            if (peer >= 0) {
                (void)!::send(peer, "raised\n", 7, MSG_NOSIGNAL);
                ::close(peer);
            }
        }
    });
    QVERIFY(child > 0);
    ::close(ready[1]);
    char byte = 0;
    const bool listening = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    const auto cleanUp = qScopeGuard([&] {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        ::unlink(where.sun_path);
    });
    QVERIFY2(listening, "the other user's listener did not start");

    SingleInstance second(installation.path());
    QCOMPARE(second.claim(std::chrono::milliseconds(500)), SingleInstance::Claim::NotAnswered);
}

QTEST_MAIN(SingleInstanceTest)
#include "tst_single_instance.moc"
