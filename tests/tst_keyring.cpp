// The per-user key of protected values in a real keyring: gnome-keyring-daemon on a private
// session bus, in a home of the test's own, and the key file where no keyring answers.
//
// libsecret keeps its bus connection for the life of a process, so every protect and open runs
// in a fresh process: this suite started again with "protect" or "unprotect", which does what
// the program does (the default key store). Nothing here uses the machine's own session: the
// suite runs as root in CI and in a bare chroot, with no systemd and no /run/user.

#include "config/ProtectedValue.h"
#include "platform/Error.h"

#include "support/TestFiles.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <memory>
#include <sys/prctl.h>

using namespace kv;

namespace {

constexpr int kStartSeconds = 20;
const QString kKeyringPassword = QStringLiteral("keyring-password");
const QString kPlain = QStringLiteral("пароль прокси №1");

// A daemon this suite started: always stopped, also when a check fails half-way.
class Daemon
{
public:
    Daemon()
    {
        // Gone with the suite even when it is killed or crashes.
        m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    }
    Daemon(const Daemon&) = delete;
    Daemon& operator=(const Daemon&) = delete;
    ~Daemon() { stop(); }

    QProcess& process() { return m_process; }
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

private:
    QProcess m_process;
};

struct ToolResult
{
    bool ok = false;
    QString output; // the tool's answer, or what went wrong
};

} // namespace

class KeyringTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void keyKeptInKeyring();
    void noKeyringFallsBackToKeyFile_data();
    void noKeyringFallsBackToKeyFile();
    void sessionsWithAndWithoutKeyring();

private:
    QString path(const QString& name) const { return m_dir->filePath(name); }
    QString keyFile() const { return path(QStringLiteral("config/Kvaltor/secret.key")); }
    QString keyringFile() const { return path(QStringLiteral("data/keyrings/login.keyring")); }
    QProcessEnvironment environment() const;

    // Starts dbus-daemon on a socket in the test's folder; it activates no service, so
    // nothing but the daemons started here answers on it.
    bool startBus();
    // Starts gnome-keyring-daemon unlocked with kKeyringPassword (unlocked is false: no login
    // keyring it can write to) and waits until it owns its name on the bus.
    bool startKeyring(bool unlocked = true);
    void stopDaemons();
    bool nameOwned(const QString& name) const;
    ToolResult runTool(const QStringList& arguments) const;
    QString keyringLookup() const; // what secret-tool finds; empty when nothing

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_busAddress; // empty: no session bus at all
    std::unique_ptr<Daemon> m_bus;
    std::unique_ptr<Daemon> m_keyring;
    QString m_failure;
};

void KeyringTest::initTestCase()
{
    for (const char* program : {"dbus-daemon", "dbus-send", "gnome-keyring-daemon", "secret-tool"})
        QVERIFY2(!QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty(),
                 qPrintable(QStringLiteral("%1 is missing: run scripts/install-deps")
                                .arg(QString::fromLatin1(program))));
}

void KeyringTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    for (const char* folder : {"home", "config", "data", "cache", "run"})
        QVERIFY(QDir(m_dir->path()).mkdir(QString::fromLatin1(folder)));
    QVERIFY(QFile::setPermissions(path(QStringLiteral("run")),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    m_busAddress.clear();
    m_failure.clear();
}

void KeyringTest::cleanup()
{
    stopDaemons();
    m_dir.reset();
}

QProcessEnvironment KeyringTest::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), path(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), path(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(QStringLiteral("run")));
    env.remove(QStringLiteral("GNOME_KEYRING_CONTROL"));
    if (m_busAddress.isEmpty())
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    else
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
    return env;
}

bool KeyringTest::startBus()
{
    const QString socket = path(QStringLiteral("run/bus"));
    const QString config = path(QStringLiteral("bus.conf"));
    test::writeBytes(config, QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
                                 .arg(socket)
                                 .toUtf8());
    m_bus = std::make_unique<Daemon>();
    QProcess& bus = m_bus->process();
    bus.setProcessEnvironment(environment());
    bus.start(QStringLiteral("dbus-daemon"),
              {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
               QStringLiteral("--print-address=1")});
    QDeadlineTimer deadline(kStartSeconds * 1000);
    while (!bus.canReadLine() && bus.state() != QProcess::NotRunning && !deadline.hasExpired())
        bus.waitForReadyRead(100);
    if (!bus.canReadLine()) {
        m_failure = QStringLiteral("dbus-daemon gave no address within %1 s: %2")
                        .arg(kStartSeconds)
                        .arg(QString::fromLocal8Bit(bus.readAllStandardError()));
        return false;
    }
    m_busAddress = QString::fromLatin1(bus.readLine().trimmed());
    return true;
}

bool KeyringTest::startKeyring(bool unlocked)
{
    m_keyring = std::make_unique<Daemon>();
    QProcess& keyring = m_keyring->process();
    keyring.setProcessEnvironment(environment());
    keyring.setProcessChannelMode(QProcess::MergedChannels);
    QStringList arguments{QStringLiteral("--foreground"), QStringLiteral("--components=secrets")};
    if (unlocked)
        arguments << QStringLiteral("--unlock");
    keyring.start(QStringLiteral("gnome-keyring-daemon"), arguments);
    if (!keyring.waitForStarted(kStartSeconds * 1000)) {
        m_failure = QStringLiteral("gnome-keyring-daemon did not start: ") + keyring.errorString();
        return false;
    }
    // The password of the login keyring on stdin, as a login manager hands it over.
    if (unlocked)
        keyring.write(kKeyringPassword.toUtf8());
    keyring.closeWriteChannel();
    QDeadlineTimer deadline(kStartSeconds * 1000);
    while (!nameOwned(QStringLiteral("org.freedesktop.secrets"))) {
        if (keyring.state() == QProcess::NotRunning || deadline.hasExpired()) {
            m_failure = QStringLiteral("gnome-keyring-daemon did not answer on the bus within "
                                       "%1 s: %2")
                            .arg(kStartSeconds)
                            .arg(QString::fromLocal8Bit(keyring.readAll()));
            return false;
        }
        QTest::qWait(50);
    }
    return true;
}

void KeyringTest::stopDaemons()
{
    m_keyring.reset();
    m_bus.reset();
    m_busAddress.clear();
}

bool KeyringTest::nameOwned(const QString& name) const
{
    QProcess send;
    send.setProcessEnvironment(environment());
    send.start(QStringLiteral("dbus-send"),
               {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/"),
                QStringLiteral("org.freedesktop.DBus.NameHasOwner"),
                QStringLiteral("string:") + name});
    if (!send.waitForFinished(kStartSeconds * 1000)) {
        send.kill();
        send.waitForFinished();
        return false;
    }
    return send.readAllStandardOutput().contains("boolean true");
}

ToolResult KeyringTest::runTool(const QStringList& arguments) const
{
    QProcess tool;
    tool.setProcessEnvironment(environment());
    tool.start(QCoreApplication::applicationFilePath(), arguments);
    if (!tool.waitForFinished(60 * 1000)) {
        tool.kill();
        tool.waitForFinished();
        return {false, QStringLiteral("no answer within 60 s")};
    }
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return {false, QString::fromUtf8(tool.readAllStandardError()).trimmed()};
    return {true, QString::fromUtf8(tool.readAllStandardOutput())};
}

QString KeyringTest::keyringLookup() const
{
    QProcess lookup;
    lookup.setProcessEnvironment(environment());
    lookup.start(
        QStringLiteral("secret-tool"),
        {QStringLiteral("lookup"), QStringLiteral("purpose"), QStringLiteral("protected-values")});
    if (!lookup.waitForFinished(kStartSeconds * 1000)) {
        lookup.kill();
        lookup.waitForFinished();
        return {};
    }
    return QString::fromLatin1(lookup.readAllStandardOutput());
}

void KeyringTest::keyKeptInKeyring()
{
    QVERIFY2(startBus(), qPrintable(m_failure));
    QVERIFY2(startKeyring(), qPrintable(m_failure));

    const ToolResult stored = runTool({QStringLiteral("protect"), kPlain});
    QVERIFY2(stored.ok, qPrintable(stored.output));
    QVERIFY(SecretProtector::isProtected(stored.output));
    // The key went to the keyring, not to the file.
    QVERIFY(!QFileInfo::exists(keyFile()));
    const QByteArray key = QByteArray::fromBase64(keyringLookup().toLatin1());
    QCOMPARE(key.size(), 32);

    // Another process opens it with the key from the keyring, and protects with the same key.
    ToolResult opened = runTool({QStringLiteral("unprotect"), stored.output});
    QVERIFY2(opened.ok, qPrintable(opened.output));
    QCOMPARE(opened.output, kPlain);
    SecretProtector withKeyringKey(makeFileKeyStore(path(QStringLiteral("copy.key"))));
    test::writeBytes(path(QStringLiteral("copy.key")), key);
    QCOMPARE(withKeyringKey.unprotect(stored.output), kPlain);

    // The keyring keeps it on disk: a new session (bus and daemon started again) finds it.
    QVERIFY(QFileInfo::exists(keyringFile()));
    stopDaemons();
    QVERIFY2(startBus(), qPrintable(m_failure));
    QVERIFY2(startKeyring(), qPrintable(m_failure));
    opened = runTool({QStringLiteral("unprotect"), stored.output});
    QVERIFY2(opened.ok, qPrintable(opened.output));
    QCOMPARE(opened.output, kPlain);
    QVERIFY(!QFileInfo::exists(keyFile()));
}

void KeyringTest::noKeyringFallsBackToKeyFile_data()
{
    QTest::addColumn<QString>("session");
    QTest::newRow("no session bus") << "none";
    QTest::newRow("bus address leads nowhere") << "dead";
    QTest::newRow("bus without keyring") << "bus";
    QTest::newRow("keyring without login keyring") << "locked";
}

void KeyringTest::noKeyringFallsBackToKeyFile()
{
    QFETCH(QString, session);
    if (session == QLatin1String("dead"))
        m_busAddress = QStringLiteral("unix:path=") + path(QStringLiteral("run/no-bus"));
    if (session == QLatin1String("bus") || session == QLatin1String("locked"))
        QVERIFY2(startBus(), qPrintable(m_failure));
    if (session == QLatin1String("locked"))
        QVERIFY2(startKeyring(false), qPrintable(m_failure));

    const ToolResult stored = runTool({QStringLiteral("protect"), kPlain});
    QVERIFY2(stored.ok, qPrintable(stored.output));
    QVERIFY(SecretProtector::isProtected(stored.output));
    // The key went to the file, readable by the user alone, and another process opens it.
    QCOMPARE(test::readBytes(keyFile()).size(), 32);
    QCOMPARE(test::modeOf(keyFile()), mode_t(0600));
    const ToolResult opened = runTool({QStringLiteral("unprotect"), stored.output});
    QVERIFY2(opened.ok, qPrintable(opened.output));
    QCOMPARE(opened.output, kPlain);
    SecretProtector withFileKey(makeFileKeyStore(keyFile()));
    QCOMPARE(withFileKey.unprotect(stored.output), kPlain);
    if (m_keyring)
        QCOMPARE(keyringLookup(), QString());
}

void KeyringTest::sessionsWithAndWithoutKeyring()
{
    QVERIFY2(startBus(), qPrintable(m_failure));
    QVERIFY2(startKeyring(), qPrintable(m_failure));
    const ToolResult inKeyringSession = runTool({QStringLiteral("protect"), kPlain});
    QVERIFY2(inKeyringSession.ok, qPrintable(inKeyringSession.output));
    const QString key = keyringLookup();
    QVERIFY(!key.isEmpty());
    stopDaemons();

    // A session without the keyring cannot open it and says so in Russian; what it protects
    // goes under the key file.
    const ToolResult refused = runTool({QStringLiteral("unprotect"), inKeyringSession.output});
    QVERIFY(!refused.ok);
    QCOMPARE(refused.output, QStringLiteral("Не удалось расшифровать сохранённый пароль. Введите "
                                            "пароль заново в настройках программы."));
    const QString other = QStringLiteral("другой пароль");
    const ToolResult withoutKeyring = runTool({QStringLiteral("protect"), other});
    QVERIFY2(withoutKeyring.ok, qPrintable(withoutKeyring.output));
    QVERIFY(QFileInfo::exists(keyFile()));

    // Back with the keyring: its key stays the one in use, and both values open.
    QVERIFY2(startBus(), qPrintable(m_failure));
    QVERIFY2(startKeyring(), qPrintable(m_failure));
    ToolResult opened = runTool({QStringLiteral("unprotect"), inKeyringSession.output});
    QVERIFY2(opened.ok, qPrintable(opened.output));
    QCOMPARE(opened.output, kPlain);
    opened = runTool({QStringLiteral("unprotect"), withoutKeyring.output});
    QVERIFY2(opened.ok, qPrintable(opened.output));
    QCOMPARE(opened.output, other);
    QCOMPARE(keyringLookup(), key);
    const ToolResult again = runTool({QStringLiteral("protect"), kPlain});
    QVERIFY2(again.ok, qPrintable(again.output));
    test::writeBytes(path(QStringLiteral("copy.key")), QByteArray::fromBase64(key.toLatin1()));
    SecretProtector withKeyringKey(makeFileKeyStore(path(QStringLiteral("copy.key"))));
    QCOMPARE(withKeyringKey.unprotect(again.output), kPlain);
}

namespace {

// The suite started again as one run of the program's protected values.
int runAsTool(const QString& command, const QString& value)
{
    try {
        SecretProtector& secrets = userSecrets();
        const QString answer =
            command == QLatin1String("protect") ? secrets.protect(value) : secrets.unprotect(value);
        std::fputs(answer.toUtf8().constData(), stdout);
        return 0;
    } catch (const Error& error) {
        std::fputs(error.message().toUtf8().constData(), stderr);
        return 1;
    }
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() == 3 && (arguments.at(1) == QLatin1String("protect") ||
                                  arguments.at(1) == QLatin1String("unprotect")))
        return runAsTool(arguments.at(1), arguments.at(2));
    KeyringTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_keyring.moc"
