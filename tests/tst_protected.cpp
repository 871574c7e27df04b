/*
 * Exercises the storing of passwords under a per-user key, from the key file itself up to the
 * proxy and SMTP passwords read and written through it. A fresh temporary folder is made before
 * every test function and data row, and the key paths point into it, so nothing carries over. Two
 * protectors over one key path stand for two runs of the program, and two paths stand for two
 * users. Refusals are checked by the exact text of the error, and files by their bytes, modes and
 * presence.
 */
#include "config/Configuration.h"
#include "config/IniFile.h"
#include "config/InstallationSettings.h"
#include "config/ProtectedValue.h"
#include "platform/Error.h"
#include "platform/TextCodec.h"

#include "support/TestFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace kv;
using namespace kv::test;

namespace {

// Damaged data and a wrong key must both give this text. It is compared whole, so a change of
// wording in the program has to be repeated here.
const QString kCannotDecrypt = QStringLiteral(
    "Не удалось расшифровать сохранённый пароль. Введите пароль заново в настройках программы.");

// Stands for a keyring or key file that cannot be used at all.
class BrokenKeyStore final : public KeyStore
{
public:
    // Throws instead of returning an empty key, so a read that succeeds with this store cannot
    // have depended on a key.
    QByteArray key() override { throw Error(QStringLiteral("Хранилище ключей недоступно.")); }
};

} // namespace

class TestProtected : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    void roundTrip_data();
    void roundTrip();
    void protectsDifferentlyEachTime();
    void plainValuePassesThrough_data();
    void plainValuePassesThrough();
    void damagedValueRefused_data();
    void damagedValueRefused();
    void anotherUsersKeyRefused();

    void keyFileIsPrivate();
    void keyFileOfWrongSizeRefused_data();
    void keyFileOfWrongSizeRefused();
    void defaultStoreWithoutSessionBusUsesKeyFile();

    void plainProxyPasswordStoredProtectedOnSave();
    void shippedSmtpPasswordUsedAndNeverWritten_data();
    void shippedSmtpPasswordUsedAndNeverWritten();
    void earlierProtectedSmtpPasswordOpened();
    void smtpPasswordOfAnotherUserRefused_data();
    void smtpPasswordOfAnotherUserRefused();
    void missingInstallationFileGivesEmptySettings();

private:
    // The keys folder does not exist after init(), so the key store has to create it on first use.
    // The default name is the same as in protector(), so keyFile() without an argument is the file
    // protector() works with.
    QString keyFile(const char* name = "secret.key") const
    {
        return m_dir->filePath(QStringLiteral("keys/") + QString::fromLatin1(name));
    }
    // Each call builds a new store and a new protector that share only the file on disk. With the
    // same name the second one opens what the first one protected; with another name it does not.
    SecretProtector protector(const char* keyName = "secret.key") const
    {
        return SecretProtector(makeFileKeyStore(keyFile(keyName)));
    }

    // Held by pointer so that init() can replace it: the old folder is deleted together with its
    // files when the new one is assigned.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Qt Test calls this before each test function and, in a data-driven one, before each row.
void TestProtected::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestProtected::roundTrip_data()
{
    QTest::addColumn<QString>("plain");
    QTest::newRow("empty") << "";
    QTest::newRow("latin") << "s3cret!";
    QTest::newRow("Cyrillic") << QStringLiteral("пароль Ёё №1");
    QTest::newRow("INI syntax") << "a=b; [x] \"q\" 'q'";
    // A password that happens to begin with the marker must still be encrypted, not taken for a
    // value that is already protected.
    QTest::newRow("looks protected") << QStringLiteral("protected:1:пароль");
    QTest::newRow("long") << QString(5000, QChar(0x0416));
}

void TestProtected::roundTrip()
{
    QFETCH(QString, plain);
    SecretProtector secrets = protector();
    const QString stored = secrets.protect(plain);
    QVERIFY(SecretProtector::isProtected(stored));
    // Every string contains the empty one, so the check would fail for the "empty" row.
    if (!plain.isEmpty())
        QVERIFY(!stored.contains(plain));
    // It goes into Windows-1251 files: plain ASCII survives any code page.
    for (const QChar c : stored)
        QVERIFY(c.unicode() > 0x20 && c.unicode() < 0x7f);
    QCOMPARE(secrets.unprotect(stored), plain);
    // Another run of the program finds the same key.
    QCOMPARE(protector().unprotect(stored), plain);
}

void TestProtected::protectsDifferentlyEachTime()
{
    SecretProtector secrets = protector();
    const QString first = secrets.protect(QStringLiteral("пароль"));
    const QString second = secrets.protect(QStringLiteral("пароль"));
    // Equal passwords under one key must not be recognisable by equal stored values.
    QVERIFY(first != second);
    QCOMPARE(secrets.unprotect(second), QStringLiteral("пароль"));
}

void TestProtected::plainValuePassesThrough_data()
{
    QTest::addColumn<QString>("stored");
    QTest::newRow("empty") << "";
    QTest::newRow("plain") << QStringLiteral("старый пароль");
    // The marker counts only in its exact spelling and number. Anything else is a password kept as
    // typed and comes back unchanged.
    QTest::newRow("marker in other case") << "Protected:1:AAAA";
    QTest::newRow("other marker version") << "protected:2:AAAA";
}

void TestProtected::plainValuePassesThrough()
{
    QFETCH(QString, stored);
    SecretProtector secrets = protector();
    QVERIFY(!SecretProtector::isProtected(stored));
    QCOMPARE(secrets.unprotect(stored), stored);
    // A plain value needs no key: nothing is created for it.
    QVERIFY(!QFileInfo::exists(keyFile()));
}

void TestProtected::damagedValueRefused_data()
{
    QTest::addColumn<int>("damage");
    QTest::newRow("character changed") << 0;
    QTest::newRow("cut short") << 1;
    QTest::newRow("marker only") << 2;
    QTest::newRow("not base64") << 3;
    // The 20 bytes are valid base64 after a valid marker, so only the check of the decoded length
    // or content can refuse them.
    QTest::newRow("shorter than nonce and tag") << 4;
}

void TestProtected::damagedValueRefused()
{
    QFETCH(int, damage);
    SecretProtector secrets = protector();
    QString stored = secrets.protect(QStringLiteral("пароль прокси"));
    switch (damage) {
    case 0: {
        // The marker takes 12 characters and the base64 text after it is longer than that, so the
        // middle falls into the data. A change in the marker would turn the value into a plain
        // one, and the last base64 character may hold bits that decoding ignores.
        const qsizetype middle = stored.size() / 2;
        // The replacement always differs from what was there: A becomes B, and any other character
        // becomes A.
        stored[middle] = stored[middle] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
        break;
    }
    case 1:
        // Four characters are one whole base64 group, so the rest still has a valid length and the
        // loss must be noticed after decoding.
        stored.chop(4);
        break;
    case 2:
        stored = QStringLiteral("protected:1:");
        break;
    case 3:
        // The marker alone decides that the value is protected, so text that cannot be decoded is
        // an error and is not handed back as a plain password.
        stored = QStringLiteral("protected:1:пароль!!");
        break;
    case 4:
        stored =
            QStringLiteral("protected:1:") + QString::fromLatin1(QByteArray(20, 'k').toBase64());
        break;
    }
    QCOMPARE(errorOf([&] { secrets.unprotect(stored); }), kCannotDecrypt);
}

void TestProtected::anotherUsersKeyRefused()
{
    const QString stored = protector("mine.key").protect(QStringLiteral("пароль"));
    SecretProtector theirs = protector("theirs.key");
    QCOMPARE(errorOf([&] { theirs.unprotect(stored); }), kCannotDecrypt);
}

void TestProtected::keyFileIsPrivate()
{
    // Even a careless umask must not let others read the key.
    const mode_t oldMask = ::umask(0);
    // Neither config nor Kvaltor exists yet, so the store has to create both, and the modes of
    // both are checked below.
    const QString path = m_dir->filePath(QStringLiteral("config/Kvaltor/secret.key"));
    QByteArray key;
    // The umask belongs to the whole process. errorOf catches the error, so the old mask is
    // restored before a failed check can leave the function.
    const QString error = errorOf([&] { key = makeFileKeyStore(path)->key(); });
    ::umask(oldMask);
    QCOMPARE(error, QString());

    QCOMPARE(key.size(), 32);
    QCOMPARE(modeOf(path), mode_t(0600));
    QCOMPARE(modeOf(m_dir->filePath(QStringLiteral("config/Kvaltor"))), mode_t(0700));
    QCOMPARE(modeOf(m_dir->filePath(QStringLiteral("config"))), mode_t(0700));
    // The file holds the raw key bytes, and a second store must read them instead of making a new
    // key.
    QCOMPARE(readBytes(path), key);
    QCOMPARE(makeFileKeyStore(path)->key(), key);
}

void TestProtected::keyFileOfWrongSizeRefused_data()
{
    QTest::addColumn<QByteArray>("content");
    // An empty file is not the same as a missing one: it is refused, not filled with a new key.
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("too short") << QByteArray(16, 'k');
    QTest::newRow("too long") << QByteArray(33, 'k');
}

void TestProtected::keyFileOfWrongSizeRefused()
{
    QFETCH(QByteArray, content);
    // No protector has run yet, so the folder for the prepared file must be made here.
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("keys")));
    writeBytes(keyFile(), content);
    SecretProtector secrets = protector();
    QCOMPARE(errorOf([&] { secrets.protect(QStringLiteral("x")); }),
             QStringLiteral("Файл ключа защищённых паролей %1 повреждён. Удалите его и введите "
                            "пароли заново в настройках программы.")
                 .arg(keyFile()));
    // The refused file stays as it was; deleting it is left to the user, as the message says.
    QCOMPARE(readBytes(keyFile()), content);
}

void TestProtected::defaultStoreWithoutSessionBusUsesKeyFile()
{
    // Never the real keyring: no session bus, and a configuration folder of our own.
    const QByteArray oldBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir->path()));
    QByteArray key;
    // An error is kept as text so that the environment is restored before anything is checked.
    const QString error = errorOf([&] { key = makeDefaultKeyStore()->key(); });
    // Null means the variable was not set, and it is already unset by now. XDG_CONFIG_HOME was set
    // above, so it needs the other branch too.
    if (!oldBus.isNull())
        qputenv("DBUS_SESSION_BUS_ADDRESS", oldBus);
    if (oldConfig.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", oldConfig);

    QCOMPARE(error, QString());
    const QString file = m_dir->filePath(QStringLiteral("Kvaltor/secret.key"));
    QCOMPARE(readBytes(file), key);
    QCOMPARE(modeOf(file), mode_t(0600));
}

void TestProtected::plainProxyPasswordStoredProtectedOnSave()
{
    const QString settings = m_dir->filePath(QString::fromLatin1(kSettingsFile));
    writeBytes(settings, encodeText(QStringLiteral("[OptionsConnect]\r\nHostH=proxy\r\n"
                                                   "PassH=старый\r\nUnameH=user\r\n")));
    SecretProtector secrets = protector();
    QCOMPARE(readProxyPassword(m_dir->path(), secrets), QStringLiteral("старый"));

    // The password is the same one that was just read: saving protects it even when the user
    // changed nothing.
    writeProxyPassword(m_dir->path(), secrets, QStringLiteral("старый"));
    const QString stored = ini::readValue(settings, "OptionsConnect", "PassH", {});
    QVERIFY(SecretProtector::isProtected(stored));
    QVERIFY(!readBytes(settings).contains(encodeText(QStringLiteral("старый"))));
    // Only the value of PassH may change; the other keys, their order and the line ends stay. The
    // stored value is ASCII, so toLatin1 loses nothing.
    QCOMPARE(readBytes(settings), QByteArray("[OptionsConnect]\r\nHostH=proxy\r\nPassH=") +
                                      stored.toLatin1() + "\r\nUnameH=user\r\n");
    QCOMPARE(readProxyPassword(m_dir->path(), secrets), QStringLiteral("старый"));
    SecretProtector nextRun = protector();
    QCOMPARE(readProxyPassword(m_dir->path(), nextRun), QStringLiteral("старый"));
}

void TestProtected::shippedSmtpPasswordUsedAndNeverWritten_data()
{
    QTest::addColumn<bool>("keyStoreWorks");
    QTest::newRow("key file") << true;
    // Another computer, another user, a lost key: a shipped password needs no key at all.
    QTest::newRow("no key store") << false;
}

void TestProtected::shippedSmtpPasswordUsedAndNeverWritten()
{
    QFETCH(bool, keyStoreWorks);
    const QString file = m_dir->filePath(QString::fromLatin1(kInstallationFile));
    // The layout is uneven on purpose: a comment, blanks around one equals sign, a lone LF and a
    // quoted value. A rewrite that tidied any of it would show in the byte comparison, while the
    // values must come out without the blanks and quotes.
    const QByteArray shipped = encodeText(QStringLiteral("; поставщик: ООО «Квалтор»\r\n"
                                                         "[Installation]\r\n"
                                                         "WebSite = http://kvaltor.example\r\n"
                                                         "SuggestionMailbox=ideas@kvaltor.example\n"
                                                         "UpdateServer=127.0.0.1:8080\r\n"
                                                         "SmtpServer=127.0.0.1:2525\r\n"
                                                         "SmtpUser=shop\r\n"
                                                         "SmtpPassword=\"p@ss пароль\"\r\n"
                                                         "OrderMailbox=orders@kvaltor.example\r\n"
                                                         "SenderMailbox=shop@kvaltor.example\r\n"));
    writeBytes(file, shipped);
    const QDateTime modified = QFileInfo(file).lastModified();

    SecretProtector working = protector();
    SecretProtector broken(std::make_unique<BrokenKeyStore>());
    SecretProtector& secrets = keyStoreWorks ? working : broken;
    // The second pass reads the file as the first one left it.
    for (int run = 0; run < 2; ++run) {
        const InstallationSettings settings = readInstallationSettings(m_dir->path(), secrets);
        QCOMPARE(settings.webSite, QStringLiteral("http://kvaltor.example"));
        QCOMPARE(settings.suggestionMailbox, QStringLiteral("ideas@kvaltor.example"));
        QCOMPARE(settings.updateServer, QStringLiteral("127.0.0.1:8080"));
        QCOMPARE(settings.smtpServer, QStringLiteral("127.0.0.1:2525"));
        QCOMPARE(settings.smtpUser, QStringLiteral("shop"));
        QCOMPARE(settings.smtpPassword, QStringLiteral("p@ss пароль"));
        QCOMPARE(settings.orderMailbox, QStringLiteral("orders@kvaltor.example"));
        QCOMPARE(settings.senderMailbox, QStringLiteral("shop@kvaltor.example"));
    }
    QCOMPARE(readBytes(file), shipped);
    // A rewrite with identical bytes would pass the check above, but can show in the modification
    // time.
    QCOMPARE(QFileInfo(file).lastModified(), modified);
    // Nothing was protected, so no key was made and nothing else was written.
    QVERIFY(!QFileInfo::exists(keyFile()));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{QString::fromLatin1(kInstallationFile)});
}

void TestProtected::earlierProtectedSmtpPasswordOpened()
{
    // An earlier version of the program rewrote the shipped password under this user's key.
    const QString file = m_dir->filePath(QString::fromLatin1(kInstallationFile));
    SecretProtector secrets = protector();
    const QByteArray content =
        "[Installation]\r\nSmtpPassword=" + secrets.protect(QStringLiteral("secret")).toLatin1() +
        "\r\n";
    writeBytes(file, content);
    // A new protector has to take the key from the file, as the next start of the program would.
    SecretProtector nextRun = protector();
    QCOMPARE(readInstallationSettings(m_dir->path(), nextRun).smtpPassword,
             QStringLiteral("secret"));
    // Opening the protected value does not turn it back into plain text on disk.
    QCOMPARE(readBytes(file), content);
}

void TestProtected::smtpPasswordOfAnotherUserRefused_data()
{
    QTest::addColumn<bool>("keyStoreWorks");
    QTest::newRow("another user's key") << true;
    QTest::newRow("key lost, no key store") << false;
}

void TestProtected::smtpPasswordOfAnotherUserRefused()
{
    QFETCH(bool, keyStoreWorks);
    const QString file = m_dir->filePath(QString::fromLatin1(kInstallationFile));
    const QString stored = protector("theirs.key").protect(QStringLiteral("secret"));
    const QByteArray content = "[Installation]\r\nSmtpPassword=" + stored.toLatin1() + "\r\n";
    writeBytes(file, content);
    SecretProtector mine = protector("mine.key");
    SecretProtector broken(std::make_unique<BrokenKeyStore>());
    // A wrong key and an unusable store end in the same message. It names the file and what to do,
    // so the store's own error text must not come through here.
    QCOMPARE(
        errorOf([&] { readInstallationSettings(m_dir->path(), keyStoreWorks ? mine : broken); }),
        QStringLiteral("Не удалось расшифровать пароль почтового сервера в файле %1: он "
                       "зашифрован для другого пользователя или компьютера. Верните в этот "
                       "файл пароль, полученный от поставщика программы, или обратитесь к "
                       "поставщику за новым файлом настроек.")
            .arg(file));
    QCOMPARE(readBytes(file), content);
}

void TestProtected::missingInstallationFileGivesEmptySettings()
{
    SecretProtector secrets = protector();
    const InstallationSettings settings = readInstallationSettings(m_dir->path(), secrets);
    QVERIFY(settings.webSite.isEmpty());
    QVERIFY(settings.updateServer.isEmpty());
    QVERIFY(settings.smtpServer.isEmpty());
    QVERIFY(settings.smtpPassword.isEmpty());
    QVERIFY(settings.senderMailbox.isEmpty());
    // Reading settings that are not there must not create the file, nor a key for it.
    QVERIFY(!QFileInfo::exists(m_dir->filePath(QString::fromLatin1(kInstallationFile))));
    QVERIFY(!QFileInfo::exists(keyFile()));
}

// Runs on QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestProtected)
#include "tst_protected.moc"
