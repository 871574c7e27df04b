// A portable installation: the distributor's folder, writable, used as DataDir by whoever starts
// the program from it. The order mail goes through the program's windows to a real SMTP server
// with the password the distributor shipped in kvaltor.ini, and the file stays as shipped: after
// the folder moves, for another user, and after the user's key is lost.

#include "app/InstallationFolder.h"
#include "config/IniFile.h"
#include "config/ProtectedValue.h"
#include "forms/MessageBox.h"
#include "forms/TransferDialog.h"
#include "forms/support/ModalAnswer.h"
#include "forms/support/ProgramWindows.h"
#include "platform/TextCodec.h"
#include "support/OneLineInstallation.h"
#include "support/SmtpTestServer.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace kv;

namespace {

const QString kUser = QStringLiteral("shop");
const QString kPassword = QStringLiteral("p@ss пароль");
const QString kOrderSent = QStringLiteral("Заказ отправлен!");

// The variables that decide where a user's configuration and key live.
const char* const kUserVariables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                                      "DBUS_SESSION_BUS_ADDRESS"};

} // namespace

class PortableInstallationTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void mailSurvivesMoveAnotherUserAndLostKey();
    void earlierProtectedPassword_data();
    void earlierProtectedPassword();

private:
    QString path(const QString& name) const { return m_root->filePath(name); }
    // Starts as a user whose home is the named folder; no keyring, so the key is a file there.
    void becomeUser(const QString& home);
    // The distributor's folder with kvaltor.ini pointing at the server and the given password.
    void layOut(const QString& folder, const QByteArray& password);
    // Starts the program from the folder, presses "Оформить заказ" and "ДА", closes the
    // question; returns the messages shown.
    QStringList sendOrder(const QString& folder);

    QByteArray m_table;
    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<test::SmtpTestServer> m_server;
    QByteArray m_shipped; // kvaltor.ini as laid out
    QList<QByteArray> m_savedVariables;
};

void PortableInstallationTest::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    m_table = test::oneGoodsPriceTable();
    for (const char* name : kUserVariables)
        m_savedVariables << qgetenv(name);
}

void PortableInstallationTest::cleanupTestCase()
{
    for (int i = 0; i < m_savedVariables.size(); ++i) {
        if (m_savedVariables.at(i).isNull())
            qunsetenv(kUserVariables[i]);
        else
            qputenv(kUserVariables[i], m_savedVariables.at(i));
    }
}

void PortableInstallationTest::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
    test::SmtpServerOptions options;
    options.auth = QStringLiteral("login");
    options.user = kUser;
    options.password = kPassword;
    m_server = std::make_unique<test::SmtpTestServer>();
    QVERIFY2(m_server->start(options), qPrintable(m_server->errorString()));
}

void PortableInstallationTest::cleanup()
{
    setMessageInterceptor({});
    m_server.reset();
    m_root.reset();
}

void PortableInstallationTest::becomeUser(const QString& home)
{
    qputenv("HOME", QFile::encodeName(path(home)));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(path(home + QStringLiteral("/.config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(path(home + QStringLiteral("/.local/share"))));
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
}

void PortableInstallationTest::layOut(const QString& folder, const QByteArray& password)
{
    QVERIFY(QDir().mkpath(folder));
    test::layOutOneLineInstallation(folder, m_table, QStringLiteral("Ромашка"));
    m_shipped = encodeText(QStringLiteral("; от поставщика, не менять\r\n"
                                          "[Installation]\r\n"
                                          "SmtpServer=%1\r\n"
                                          "SmtpUser=%2\r\n")
                               .arg(m_server->hostAndPort(), kUser)) +
                "SmtpPassword=" + password + "\r\n" +
                "OrderMailbox=orders@distributor.example\r\n"
                "SenderMailbox=client@distributor.example\r\n";
    test::writeBytes(folder + QStringLiteral("/kvaltor.ini"), m_shipped);
}

QStringList PortableInstallationTest::sendOrder(const QString& folder)
{
    // As the program starts: the folder decides DataDir, the keys are the user's own.
    const InstallationFolder installation(folder);
    if (!installation.usesProgramFolder())
        return {QStringLiteral("the portable folder is not DataDir")};
    const std::optional<QString> dataDir = openDataFolder(installation);
    if (!dataDir)
        return {QStringLiteral("the folder was not opened")};
    SecretProtector secrets(makeDefaultKeyStore());
    test::ProgramWindows program(*dataDir, secrets);

    QStringList shown;
    setMessageInterceptor([&shown](const ShownMessage& message) {
        shown << message.text;
        return QMessageBox::Ok;
    });
    TForm4& dialog = program.dialogs.transferDialog();
    test::whenDialogShows([&dialog](QWidget&) {
        dialog.BitBtn4->click();
        dialog.BitBtn2->click();
    });
    program.form.BitBtn2->click();
    setMessageInterceptor({});
    return shown;
}

void PortableInstallationTest::mailSurvivesMoveAnotherUserAndLostKey()
{
    const QString folder = path(QStringLiteral("usb/Kvaltor"));
    layOut(folder, encodeText(kPassword));

    becomeUser(QStringLiteral("first"));
    QCOMPARE(sendOrder(folder), QStringList{kOrderSent});
    QCOMPARE(test::readBytes(folder + QStringLiteral("/kvaltor.ini")), m_shipped);

    // The folder moves to another computer, where another user starts the program.
    const QString moved = path(QStringLiteral("Новый дом/Kvaltor"));
    QVERIFY(QDir().mkpath(path(QStringLiteral("Новый дом"))));
    QVERIFY(QDir().rename(folder, moved));
    becomeUser(QStringLiteral("second"));
    QCOMPARE(sendOrder(moved), QStringList{kOrderSent});

    // Both users lose their configuration, keys included.
    QVERIFY(QDir(path(QStringLiteral("first"))).removeRecursively());
    QVERIFY(QDir(path(QStringLiteral("second"))).removeRecursively());
    QCOMPARE(sendOrder(moved), QStringList{kOrderSent});

    QCOMPARE(test::readBytes(moved + QStringLiteral("/kvaltor.ini")), m_shipped);
    const QList<test::ReceivedMail> received = m_server->received();
    QCOMPARE(received.size(), 3);
    for (const test::ReceivedMail& mail : received)
        QCOMPARE(mail.authenticated, kUser);
    // A shipped password needs no key: none was made for it.
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("second/.config/Kvaltor"))));
}

void PortableInstallationTest::earlierProtectedPassword_data()
{
    QTest::addColumn<bool>("underThisUsersKey");
    QTest::newRow("this user's key") << true;
    QTest::newRow("another user's key") << false;
}

void PortableInstallationTest::earlierProtectedPassword()
{
    // An earlier version of the program rewrote the shipped password protected.
    QFETCH(bool, underThisUsersKey);
    becomeUser(QStringLiteral("user"));
    SecretProtector owner(underThisUsersKey ? makeDefaultKeyStore()
                                            : makeFileKeyStore(path(QStringLiteral("other.key"))));
    const QString folder = path(QStringLiteral("Kvaltor"));
    layOut(folder, owner.protect(kPassword).toLatin1());

    const QStringList shown = sendOrder(folder);

    QCOMPARE(test::readBytes(folder + QStringLiteral("/kvaltor.ini")), m_shipped);
    if (underThisUsersKey) {
        QCOMPARE(shown, QStringList{kOrderSent});
        QCOMPARE(m_server->received().size(), 1);
        return;
    }
    // Said in Russian, and no wrong password goes to the server.
    QCOMPARE(
        shown,
        QStringList{QStringLiteral(
                        "Не удалось расшифровать пароль почтового сервера в файле %1: он "
                        "зашифрован для другого пользователя или компьютера. Верните в этот файл "
                        "пароль, полученный от поставщика программы, или обратитесь к поставщику "
                        "за новым файлом настроек.")
                        .arg(folder + QStringLiteral("/kvaltor.ini"))});
    QVERIFY(m_server->received().isEmpty());
    QVERIFY(m_server->commands().isEmpty());
}

QTEST_MAIN(PortableInstallationTest)
#include "tst_portable_installation.moc"
