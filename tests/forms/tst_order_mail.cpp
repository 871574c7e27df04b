/*
 * Plays a user sending orders and requests by mail from the program's windows, and compares what
 * the user sees, what a loopback SMTP server receives and what lies on disk afterwards. init()
 * gives each test, and each data row, a fresh installation folder; the tests then write the ini
 * settings and call start(), which opens the program on that folder. sendThroughDialog() presses
 * the main window's button and answers the modal dialog, while a message interceptor appends each
 * box to m_seen together with the progress bar's value. The tests compare m_seen with the expected
 * list, then look at the server's received mails and commands.
 */
#include "config/IniFile.h"
#include "config/ProtectedValue.h"
#include "forms/MainWindow.h"
#include "forms/MessageBox.h"
#include "forms/ProgramDialogs.h"
#include "forms/TransferDialog.h"
#include "forms/support/MessageRecorder.h"
#include "forms/support/ModalAnswer.h"
#include "forms/support/ProgramWindows.h"
#include "platform/TextCodec.h"
#include "support/HttpTestServer.h"
#include "support/OneLineInstallation.h"
#include "support/PriceTableWriter.h"
#include "support/SavedOrderFixture.h"
#include "support/SmtpTestServer.h"
#include "support/TestCertificates.h"
#include "support/TestFiles.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace kv;

namespace {

const QString kOrg = QStringLiteral("ООО \"Ромашка\" & <Ко>");
const QString kRegion = QStringLiteral("Орвенди");
const QString kUser = QStringLiteral("demo");
const QString kPassword = QStringLiteral("demo-пароль");
const QString kOrderMailbox = QStringLiteral("orders@distributor.example");
const QString kSenderMailbox = QStringLiteral("client@distributor.example");
const QString kOrderSent = QStringLiteral("Заказ отправлен!");
// Spells out the same address as kOrderMailbox. Nothing links the two constants, so they have to
// be changed together.
const QString kProxyOrderMessage =
    QStringLiteral("Работа через ПРОКСИ! Для отправки заказа ВЫГРУЗИТЕ его и отправьте на "
                   "E-Mail: orders@distributor.example в теме письма ОБЯЗАТЕЛЬНО укажите "
                   "\"ZAKAZ от название_вашей_организации\"");
const QString kProxyRequestMessage =
    QStringLiteral("Работа через ПРОКСИ! Отправка заявки не поддерживается! Вы можете сделать "
                   "это через Web-форму на нашем сайте!");

using Program = test::ProgramWindows;

// Index 0 is the text of the mail, index 1 the attached document. A missing part gives an empty
// object instead of a crash, because QJsonArray::at() returns an undefined value past the end; the
// comparison in the test then fails.
QJsonObject part(const QJsonObject& mail, int index)
{
    return mail.value(QStringLiteral("parts")).toArray().at(index).toObject();
}

// A loopback port that listens and can tell whether anybody connected.
class Listener
{
public:
    // The port is left at 0 in the address, so the kernel picks a free one and getsockname() reads
    // it back. If any step fails, m_port stays 0, which the test checks before it relies on the
    // listener.
    Listener()
    {
        // Non-blocking, so that accept() returns at once when nobody has connected. With a
        // blocking socket someoneConnected() would hang in exactly the case the test hopes for.
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(m_fd, 4) == 0 &&
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            m_port = ntohs(address.sin_port);
    }
    ~Listener() { ::close(m_fd); }
    quint16 port() const { return m_port; }
    // The kernel completes a connection into the listen queue by itself, so an attempt made
    // earlier is still found here. The call takes that connection out of the queue: a second call
    // answers for the next one.
    bool someoneConnected() const
    {
        const int accepted = ::accept(m_fd, nullptr, nullptr);
        if (accepted < 0)
            return false;
        ::close(accepted);
        return true;
    }

private:
    int m_fd = -1;
    quint16 m_port = 0;
};

// A message box as the user saw it, with the progress bar at that moment.
struct Seen
{
    QString text;
    // -1 marks a box recorded by the interceptor of init(), which has no dialog to read. It equals
    // none of the expected values 0, 50 and 100, so a box that comes outside the dialog fails the
    // comparison.
    int progress = -1;
    // The default lets an expectation such as {kOrderSent, 100} leave the icon out and still
    // demand an information box; the failure tests name Critical.
    QMessageBox::Icon icon = QMessageBox::Information;
    bool operator==(const Seen&) const = default;
};

// What a mail that did not go is headed with.
QString notSent(bool order)
{
    return order ? QStringLiteral("Заказ не отправлен.\n")
                 : QStringLiteral("Заявка не отправлена.\n");
}

} // namespace

namespace QTest {
// QCOMPARE prints differing elements through this specialization, which it finds only in the QTest
// namespace. Qt Test frees the text with delete[], hence qstrdup(), which allocates with new[].
template <> char* toString(const Seen& seen)
{
    return qstrdup(qPrintable(
        QStringLiteral("«%1» at %2, icon %3").arg(seen.text).arg(seen.progress).arg(seen.icon)));
}
} // namespace QTest

class OrderMailTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void orderMailTwice();
    void serverRefusalKeepsBarAtHalf_data();
    void serverRefusalKeepsBarAtHalf();
    void unreachableServer();
    void proxyModeMakesNoConnection_data();
    void proxyModeMakesNoConnection();
    void requestMail();
    void requestWithoutOrderDocument();
    void refusedStartTlsSendsNothing_data();
    void refusedStartTlsSendsNothing();
    void serverOfPrivateAuthority();
    void exitCancelsRunningMail();

private:
    // Valid only once init() has made the folder.
    QString path(const QString& name) const { return m_folder->filePath(name); }
    void writeFlagAlt1(const QString& value);
    void pointAt(const QString& server);
    std::unique_ptr<Program> start();
    // Presses the main window's button, then "ДА" times times, then "ВЫХОД"; every message
    // box is recorded with the bar at that moment.
    void sendThroughDialog(Program& program, QPushButton* mainButton, QPushButton* answer,
                           const QString& question, int times = 1);

    QByteArray m_table;
    std::unique_ptr<QTemporaryDir> m_folder;
    // Its key file lies in m_folder, so init() makes the folder first.
    std::unique_ptr<SecretProtector> m_secrets;
    // Every box of the running test in the order of appearance, whichever of the two interceptors
    // caught it.
    QList<Seen> m_seen;
    // Set by sendThroughDialog() between the last answer and "ВЫХОД", to show that answering does
    // not close the dialog by itself.
    bool m_dialogStayedOpen = true;
};

void OrderMailTest::initTestCase()
{
    // Fixes the default locale, so that the results do not depend on the language of the machine
    // that runs the test.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    // The same bytes serve every test, so the table is built once here and init() lays it out in
    // each new folder.
    m_table = test::oneGoodsPriceTable();
}

void OrderMailTest::init()
{
    // Replacing the pointer deletes the previous folder with its files, so no zakaz.html or
    // settings.ini carries over from one data row to the next.
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    m_secrets =
        std::make_unique<SecretProtector>(makeFileKeyStore(path(QStringLiteral("secret.key"))));
    test::layOutOneLineInstallation(m_folder->path(), m_table, kOrg);
    const QString profile = path(QStringLiteral("key.sir"));
    // Comes back in the head of zakaz.html and in the first line of a request's text, after the
    // organisation.
    ini::writeValue(profile, QStringLiteral("Options"), QStringLiteral("Region"), kRegion);
    // Two addresses in one value: the order's Reply-To has to carry both, just as they are written
    // here.
    ini::writeValue(profile, QStringLiteral("Options"), QStringLiteral("email"),
                    QStringLiteral("zakaz@romashka.example, buh@romashka.example"));
    m_seen.clear();
    m_dialogStayedOpen = true;
    // Catches boxes shown before or outside the send dialog. sendThroughDialog() puts its own
    // interceptor in place of this one.
    setMessageInterceptor([this](const ShownMessage& message) {
        m_seen.append({message.text, -1, message.icon});
        return QMessageBox::Ok;
    });
}

void OrderMailTest::cleanup()
{
    // The interceptor captures this and, after sendThroughDialog(), also a dialog that is gone
    // once the test's Program is destroyed. It must not be called after the test.
    setMessageInterceptor({});
}

// As the tests show, "0" lets both kinds of mail go and "1" brings the proxy message. Without the
// key or the whole file the two differ: an order is still mailed, a request gets the proxy
// message.
void OrderMailTest::writeFlagAlt1(const QString& value)
{
    ini::writeValue(path(QStringLiteral("settings.ini")), QStringLiteral("OptionsConnect"),
                    QStringLiteral("FlagAlt1"), value);
}

// Writes the server, the login and both mailboxes to kvaltor.ini. The tests call it before
// start(), with the server already running, since its port is known only then.
void OrderMailTest::pointAt(const QString& server)
{
    const QString file = path(QStringLiteral("kvaltor.ini"));
    const QString section = QStringLiteral("Installation");
    ini::writeValue(file, section, QStringLiteral("SmtpServer"), server);
    ini::writeValue(file, section, QStringLiteral("SmtpUser"), kUser);
    ini::writeValue(file, section, QStringLiteral("SmtpPassword"), kPassword);
    ini::writeValue(file, section, QStringLiteral("OrderMailbox"), kOrderMailbox);
    ini::writeValue(file, section, QStringLiteral("SenderMailbox"), kSenderMailbox);
}

std::unique_ptr<Program> OrderMailTest::start()
{
    return std::make_unique<Program>(m_folder->path() + QLatin1Char('/'), *m_secrets);
}

void OrderMailTest::sendThroughDialog(Program& program, QPushButton* mainButton,
                                      QPushButton* answer, const QString& question, int times)
{
    TForm4& dialog = program.dialogs.transferDialog();
    // Replaces the interceptor of init() and stays in place after the return. It reads the bar
    // while the box is up, because the value may change as soon as the box is answered.
    setMessageInterceptor([this, &dialog](const ShownMessage& message) {
        m_seen.append({message.text, dialog.ProgressBar1->value(), message.icon});
        return QMessageBox::Ok;
    });
    // Has to be armed before the main button is clicked: that click returns only after the dialog
    // has closed. For the same reason the lambda may capture the locals by reference.
    test::whenDialogShows([&, times](QWidget& shown) {
        // Makes sure that the window which appeared is the send dialog, before its buttons are
        // pressed.
        QCOMPARE(&shown, static_cast<QWidget*>(&dialog));
        QCOMPARE(dialog.Label1->text(), question);
        QVERIFY(answer->isVisible());
        // click() returns when the mail has gone or failed. The button is disabled while a mail
        // runs, so finding it enabled shows that the press is over and the next one will count.
        for (int press = 0; press < times; ++press) {
            answer->click();
            QVERIFY(answer->isEnabled());
        }
        // Has to be read before BitBtn2 is clicked, which closes the dialog in any case.
        m_dialogStayedOpen = dialog.isVisible();
        dialog.BitBtn2->click();
    });
    mainButton->click();
    QVERIFY(!dialog.isVisible());
}

// Presses "ДА" twice without leaving the dialog, so the second mail also shows that the first one
// left the dialog ready for use.
void OrderMailTest::orderMailTwice()
{
    test::SmtpServerOptions options;
    options.auth = QStringLiteral("login");
    options.user = kUser;
    options.password = kPassword;
    test::SmtpTestServer server;
    QVERIFY2(server.start(options), qPrintable(server.errorString()));
    pointAt(server.hostAndPort());
    auto program = start(); // no settings.ini: FlagAlt1 missing, so the order is mailed

    sendThroughDialog(*program, program->form.BitBtn2, program->dialogs.transferDialog().BitBtn4,
                      QStringLiteral("Отправить заказ?"), 2);

    QCOMPARE(m_seen, QList<Seen>({{kOrderSent, 100}, {kOrderSent, 100}}));
    QVERIFY(m_dialogStayedOpen);
    // Read after both presses, so these are the bytes written by the second one. That is why they
    // are compared with the second mail further down and not with the first.
    const QByteArray document = test::readBytes(path(QStringLiteral("zakaz.html")));
    const QStringList lines = splitLines(decodeText(document));
    // 22 lines in all. The indexes below count from 0, so at(13) is the fourteenth line.
    QCOMPARE(lines.size(), 6 + 2 * 8);
    QVERIFY(lines.at(1).startsWith(QStringLiteral("<body><b>") + kOrg + QStringLiteral(" | ") +
                                   kRegion + QStringLiteral(" | ")));
    QVERIFY(lines.at(13).endsWith(QStringLiteral(">Бумага А4</font></td>")));
    QVERIFY(lines.at(19).contains(QStringLiteral("<b>301</b>")));

    const QList<test::ReceivedMail> received = server.received();
    QCOMPARE(received.size(), 2);
    // The name the server accepted at login; a mail sent without authentication would fail here.
    QCOMPARE(received.at(0).authenticated, kUser);
    QCOMPARE(received.at(0).mailFrom, kSenderMailbox);
    QCOMPARE(received.at(0).rcptTos, QStringList{kOrderMailbox});
    const QJsonObject mail = test::parseMail(received.at(0).emlPath);
    QCOMPARE(test::mailHeader(mail, QStringLiteral("Subject")), QStringLiteral("ZAKAZ"));
    QCOMPARE(test::mailHeader(mail, QStringLiteral("From")), kSenderMailbox);
    QCOMPARE(test::mailHeader(mail, QStringLiteral("To")), kOrderMailbox);
    QCOMPARE(test::mailHeader(mail, QStringLiteral("Reply-To")),
             QStringLiteral("zakaz@romashka.example, buh@romashka.example"));
    QCOMPARE(test::mailHeader(mail, QStringLiteral("X-Priority")), QStringLiteral("1"));
    // Compares bytes, not text, so the encoding and the closing CRLF are checked along with the
    // words.
    QCOMPARE(test::mailPayload(part(mail, 0)),
             encodeText(QStringLiteral("ЗАКАЗ ОТ ") + kOrg + "\r\n"));
    QCOMPARE(part(mail, 1).value(QStringLiteral("filename")).toString(),
             QStringLiteral("zakaz.html"));
    // Each press composes its own mail, with the document it wrote (the second press's time
    // may be a second later than the first's).
    const QJsonObject last = test::parseMail(received.at(1).emlPath);
    QCOMPARE(test::mailPayload(part(last, 1)), document);
    QVERIFY(test::mailHeader(mail, QStringLiteral("Message-ID")) !=
            test::mailHeader(last, QStringLiteral("Message-ID")));
}

// Crosses order and request with the two stages at which the server can refuse: at the login, and
// later at the recipient.
void OrderMailTest::serverRefusalKeepsBarAtHalf_data()
{
    QTest::addColumn<bool>("order");
    QTest::addColumn<bool>("passwordRefused"); // else the order mailbox is refused
    QTest::addColumn<QString>("reply");
    // The expected message ends with the reply unchanged, so this text has to match what the test
    // server sends, character for character.
    const QString password = QStringLiteral("535 5.7.8 Authentication credentials invalid");
    const QString mailbox =
        QStringLiteral("550 5.1.1 <%1>: Recipient address rejected").arg(kOrderMailbox);
    QTest::newRow("order, password") << true << true << password;
    QTest::newRow("order, mailbox") << true << false << mailbox;
    QTest::newRow("request, password") << false << true << password;
    QTest::newRow("request, mailbox") << false << false << mailbox;
}

// The server's refusal is the failure of this mail: an error, said in Russian first, then
// the server's reply as it came.
void OrderMailTest::serverRefusalKeepsBarAtHalf()
{
    QFETCH(bool, order);
    QFETCH(bool, passwordRefused);
    QFETCH(QString, reply);
    test::SmtpServerOptions options;
    options.auth = QStringLiteral("login");
    options.user = kUser;
    // The program still sends kPassword, which pointAt() wrote. A server that expects "another"
    // therefore refuses the login.
    options.password = passwordRefused ? QStringLiteral("another") : kPassword;
    // With the right password the session gets past the login, and the refusal comes at the
    // recipient instead.
    if (!passwordRefused)
        options.rejectRecipients = QStringList{kOrderMailbox};
    test::SmtpTestServer server;
    QVERIFY2(server.start(options), qPrintable(server.errorString()));
    pointAt(server.hostAndPort());
    // Without this the request rows would end in the proxy message and never reach the server.
    writeFlagAlt1(QStringLiteral("0"));
    // A request attaches the document that is already on disk and fails without it, as
    // requestWithoutOrderDocument() shows. An order writes its own.
    test::writeBytes(path(QStringLiteral("zakaz.html")), "<html></html>\r\n");
    auto program = start();
    TForm4& dialog = program->dialogs.transferDialog();

    if (order)
        sendThroughDialog(*program, program->form.BitBtn2, dialog.BitBtn4,
                          QStringLiteral("Отправить заказ?"));
    else
        sendThroughDialog(*program, test::control<QPushButton>(program->form, "BitBtn8"),
                          dialog.BitBtn3, QStringLiteral("Отправить заявку?"));

    QCOMPARE(m_seen, QList<Seen>({{notSent(order) + reply, 50, QMessageBox::Critical}}));
    QVERIFY(m_dialogStayedOpen);
    QVERIFY(server.received().isEmpty());
    // A failed mail must leave the document in place.
    QVERIFY(QFile::exists(path(QStringLiteral("zakaz.html"))));
}

// A server that cannot be reached: the message names it, the bar stays at 50.
void OrderMailTest::unreachableServer()
{
    // Nothing listens on a free port, so the connection fails and no reply of a server can be
    // quoted in the message.
    const quint16 port = test::freeLoopbackPort();
    pointAt(QStringLiteral("127.0.0.1:%1").arg(port));
    auto program = start();

    sendThroughDialog(*program, program->form.BitBtn2, program->dialogs.transferDialog().BitBtn4,
                      QStringLiteral("Отправить заказ?"));

    QCOMPARE(m_seen,
             QList<Seen>(
                 {{notSent(true) + QStringLiteral("Нет связи с сервером 127.0.0.1:%1: подключение "
                                                  "не установлено.")
                                       .arg(port),
                   50, QMessageBox::Critical}}));
    QVERIFY(m_dialogStayedOpen);
}

void OrderMailTest::proxyModeMakesNoConnection_data()
{
    QTest::addColumn<bool>("order");
    QTest::addColumn<QString>("flag"); // "-": no key; "none": no settings.ini
    QTest::addColumn<QString>("message");
    // There are no rows for an order without the flag, because such an order is mailed;
    // orderMailTwice() covers that case.
    QTest::newRow("order, flag 1") << true << "1" << kProxyOrderMessage;
    QTest::newRow("request, flag 1") << false << "1" << kProxyRequestMessage;
    QTest::newRow("request, no flag") << false << "-" << kProxyRequestMessage;
    QTest::newRow("request, no settings file") << false << "none" << kProxyRequestMessage;
}

void OrderMailTest::proxyModeMakesNoConnection()
{
    QFETCH(bool, order);
    QFETCH(QString, flag);
    QFETCH(QString, message);
    Listener listener;
    QVERIFY(listener.port() != 0);
    // A bare listener is enough here: an attempt to connect is already the failure, so no SMTP
    // dialogue is needed.
    pointAt(QStringLiteral("127.0.0.1:%1").arg(listener.port()));
    // "-" creates settings.ini with an unrelated key, so the file exists but FlagAlt1 does not.
    // "none" writes nothing, and the file is absent.
    if (flag == QLatin1String("-"))
        ini::writeValue(path(QStringLiteral("settings.ini")), QStringLiteral("OptionsWork"),
                        QStringLiteral("minusdate"), QStringLiteral("90"));
    else if (flag != QLatin1String("none"))
        writeFlagAlt1(flag);
    auto program = start();
    TForm1& form = program->form;
    TForm4& dialog = program->dialogs.transferDialog();

    if (order)
        sendThroughDialog(*program, form.BitBtn2, dialog.BitBtn4,
                          QStringLiteral("Отправить заказ?"));
    else
        sendThroughDialog(*program, test::control<QPushButton>(form, "BitBtn8"), dialog.BitBtn3,
                          QStringLiteral("Отправить заявку?"));

    // The order's message comes with the bar at 50, the request's after it went back to 0.
    QCOMPARE(m_seen, QList<Seen>({{message, order ? 50 : 0}}));
    // Once the dialog has closed the bar is back at 0, also for the order, whose message came at
    // 50.
    QCOMPARE(dialog.ProgressBar1->value(), 0);
    QVERIFY(m_dialogStayedOpen);
    // Gives a connection started in the background time to arrive; without the wait the check
    // could pass too early.
    QTest::qWait(50);
    QVERIFY(!listener.someoneConnected());
    // The order's document is written all the same; the request writes none.
    QCOMPARE(QFile::exists(path(QStringLiteral("zakaz.html"))), order);
}

void OrderMailTest::requestMail()
{
    test::SmtpServerOptions options;
    options.auth = QStringLiteral("plain"); // offers no LOGIN: mailed without authentication
    test::SmtpTestServer server;
    QVERIFY2(server.start(options), qPrintable(server.errorString()));
    pointAt(server.hostAndPort());
    writeFlagAlt1(QStringLiteral("0"));
    // The text differs from what the program would write, and has a space before the first line
    // end. The byte comparison below thus shows that the file on disk is attached untouched.
    const QByteArray document = "<html> \r\n<body>the order mailed last</body>\r\n</html>\r\n";
    test::writeBytes(path(QStringLiteral("zakaz.html")), document);
    auto program = start();
    TForm1& form = program->form;
    // Pairs of a field's object name and its text. The order here is free; the order of the lines
    // in the mail is fixed by the list further down.
    const QList<std::pair<const char*, QString>> fields{
        {"lbmail", QStringLiteral("ivanov@romashka.example")},
        {"lbcity", QStringLiteral("Орвенди")},
        {"lbnaim", QStringLiteral("Бумага А3")},
        {"lbproiz", QStringLiteral("Снегурочка")},
        {"lbpart", QStringLiteral("A3-80")},
        {"lbperiod", QStringLiteral("раз в месяц")},
        {"lbobem", QStringLiteral("50")},
    };
    form.PageControl1->setCurrentWidget(form.TabSheet2);
    form.lborg->setText(QStringLiteral("Ромашка, отдел снабжения"));
    for (const auto& [name, text] : fields)
        test::control<QLineEdit>(form, name)->setText(text);
    auto* note = test::control<QPlainTextEdit>(form, "reprime4");
    // In SMTP a line that begins with a dot needs a second dot added by the sender and removed by
    // the receiver. ".третья" has to arrive with exactly one.
    note->setPlainText(QStringLiteral("первая строка\nвторая\n.третья"));

    sendThroughDialog(*program, test::control<QPushButton>(form, "BitBtn8"),
                      program->dialogs.transferDialog().BitBtn3,
                      QStringLiteral("Отправить заявку?"));

    QCOMPARE(m_seen, QList<Seen>({{kOrderSent, 100}}));
    QCOMPARE(server.received().size(), 1);
    const QJsonObject mail = test::parseMail(server.received().first().emlPath);
    QCOMPARE(test::mailHeader(mail, QStringLiteral("Subject")),
             QStringLiteral("ZAYAVKA ASSORTIMENTA"));
    // Unlike an order, a request carries no Reply-To, although the profile holds e-mail addresses.
    QCOMPARE(test::mailHeader(mail, QStringLiteral("Reply-To")), QString());
    QCOMPARE(test::mailHeader(mail, QStringLiteral("To")), kOrderMailbox);
    QCOMPARE(test::mailHeader(mail, QStringLiteral("X-Priority")), QStringLiteral("1"));
    // The first line names the organisation from the profile, the second the one typed into the
    // form, so the two differ on purpose. Only the first line of the note follows its label; the
    // others stand alone.
    const QStringList body{
        QStringLiteral("ЗАЯВКА ОТ ") + kOrg + QStringLiteral(" | ") + kRegion,
        QStringLiteral("Организация: Ромашка, отдел снабжения"),
        QStringLiteral("E-mail: ivanov@romashka.example"),
        QStringLiteral("Город: Орвенди"),
        QStringLiteral("Наименование: Бумага А3"),
        QStringLiteral("Партномер: A3-80"),
        QStringLiteral("Производитель: Снегурочка"),
        QStringLiteral("Планируемая периодичность закупок: раз в месяц"),
        QStringLiteral("Планируемый объем за период (шт): 50"),
        QStringLiteral("Примечание: первая строка"),
        QStringLiteral("вторая"),
        QStringLiteral(".третья"),
    };
    QCOMPARE(splitLines(decodeText(test::mailPayload(part(mail, 0)))), body);
    QCOMPARE(test::mailPayload(part(mail, 1)), document);
    // The form keeps what was sent.
    QCOMPARE(test::control<QLineEdit>(form, "lbnaim")->text(), QStringLiteral("Бумага А3"));
    QCOMPARE(note->toPlainText(), QStringLiteral("первая строка\nвторая\n.третья"));
}

// No zakaz.html exists in the new folder and a request does not write one, so the attachment is
// missing. The mail has to fail with a message, and the server must receive nothing.
void OrderMailTest::requestWithoutOrderDocument()
{
    test::SmtpTestServer server;
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    pointAt(server.hostAndPort());
    writeFlagAlt1(QStringLiteral("0"));
    auto program = start();

    sendThroughDialog(*program, test::control<QPushButton>(program->form, "BitBtn8"),
                      program->dialogs.transferDialog().BitBtn3,
                      QStringLiteral("Отправить заявку?"));

    QCOMPARE(m_seen.size(), 1);
    // Only the beginning is fixed. On a failure the whole text is printed.
    QVERIFY2(m_seen.first().text.startsWith(
                 QStringLiteral("Письмо не отправлено: нет файла zakaz.html")),
             qPrintable(m_seen.first().text));
    QCOMPARE(m_seen.first().progress, 50);
    QVERIFY(server.received().isEmpty());
}

void OrderMailTest::refusedStartTlsSendsNothing_data()
{
    QTest::addColumn<bool>("order");
    QTest::newRow("order") << true;
    QTest::newRow("request") << false;
}

// A server that offers STARTTLS and then refuses it gets neither the password nor the mail;
// the user is told why.
void OrderMailTest::refusedStartTlsSendsNothing()
{
    QFETCH(bool, order);
    test::SmtpServerOptions options;
    options.auth = QStringLiteral("login");
    options.user = kUser;
    options.password = kPassword;
    options.refuseStartTls = true;
    test::SmtpTestServer server;
    QVERIFY2(server.start(options), qPrintable(server.errorString()));
    pointAt(server.hostAndPort());
    writeFlagAlt1(QStringLiteral("0"));
    // Needed by the request row, which would otherwise fail for want of the attachment before the
    // STARTTLS refusal could show.
    test::writeBytes(path(QStringLiteral("zakaz.html")), "<html></html>\r\n");
    auto program = start();
    TForm1& form = program->form;
    TForm4& dialog = program->dialogs.transferDialog();

    if (order)
        sendThroughDialog(*program, form.BitBtn2, dialog.BitBtn4,
                          QStringLiteral("Отправить заказ?"));
    else
        sendThroughDialog(*program, test::control<QPushButton>(form, "BitBtn8"), dialog.BitBtn3,
                          QStringLiteral("Отправить заявку?"));

    // The message names the server with its port and quotes the 454 reply, so the user learns both
    // who refused and why.
    QCOMPARE(m_seen,
             QList<Seen>({{notSent(order) +
                               QStringLiteral("Сервер почты %1 предложил защищённое соединение "
                                              "(STARTTLS), но не установил его: 454 4.7.0 TLS "
                                              "not available due to temporary reason\nИмя и "
                                              "пароль без шифрования не передавались.")
                                   .arg(server.hostAndPort()),
                           50, QMessageBox::Critical}}));
    QVERIFY(m_dialogStayedOpen);
    QVERIFY(server.received().isEmpty());
    // The server notes each command together with the state of the channel, "clear" or "tls".
    // Looking for the pair shows that neither the login nor the sender went out unencrypted.
    const QStringList heard = server.commands();
    QVERIFY2(!heard.contains(QStringLiteral("AUTH clear")), qPrintable(heard.join(u',')));
    QVERIFY2(!heard.contains(QStringLiteral("MAIL clear")), qPrintable(heard.join(u',')));
}

// SmtpCaFile names the distributor's own certificate authority, relative to the installation
// folder whatever the working directory: without it the server's certificate is refused,
// with it the order goes over TLS.
void OrderMailTest::serverOfPrivateAuthority()
{
    QVERIFY(QDir(m_folder->path()).mkdir(QStringLiteral("certificates")));
    test::PrivateAuthorityCertificates made;
    QString why;
    QVERIFY2(
        test::makePrivateAuthorityCertificates(path(QStringLiteral("certificates")), made, why),
        qPrintable(why));
    // If the two folders were the same, a path resolved against the working directory would pass
    // as well and the test would prove nothing. The canonical path is used because a temporary
    // folder may be reached through a symbolic link.
    QVERIFY(QDir::currentPath() != QDir(m_folder->path()).canonicalPath());
    test::SmtpServerOptions options;
    options.auth = QStringLiteral("login");
    options.user = kUser;
    options.password = kPassword;
    // This certificate is issued by the authority made above, which the program does not know
    // until SmtpCaFile names it.
    options.tlsCertificate = made.certificate;
    options.tlsKey = made.key;
    test::SmtpTestServer server;
    QVERIFY2(server.start(options), qPrintable(server.errorString()));
    pointAt(server.hostAndPort());
    auto program = start();

    sendThroughDialog(*program, program->form.BitBtn2, program->dialogs.transferDialog().BitBtn4,
                      QStringLiteral("Отправить заказ?"));

    QCOMPARE(m_seen.size(), 1);
    QVERIFY2(m_seen.first().text.startsWith(
                 notSent(true) + QStringLiteral("Сертификат сервера почты %1 не прошёл проверку")
                                     .arg(server.hostAndPort())),
             qPrintable(m_seen.first().text));
    QVERIFY(server.received().isEmpty());
    // A refused certificate must not make the program fall back to sending the login in clear.
    QVERIFY2(!server.commands().contains(QStringLiteral("AUTH clear")),
             qPrintable(server.commands().join(u',')));

    // Leaves only the second attempt's box in the list for the comparison below.
    m_seen.clear();
    // Written while the program is running, and the same Program is used again: the setting has to
    // take effect with the next mail, without a restart.
    ini::writeValue(path(QStringLiteral("kvaltor.ini")), QStringLiteral("Installation"),
                    QStringLiteral("SmtpCaFile"), QStringLiteral("certificates/authority.pem"));
    sendThroughDialog(*program, program->form.BitBtn2, program->dialogs.transferDialog().BitBtn4,
                      QStringLiteral("Отправить заказ?"));

    QCOMPARE(m_seen, QList<Seen>({{kOrderSent, 100}}));
    QCOMPARE(server.received().size(), 1);
    QCOMPARE(server.received().first().authenticated, kUser);
    QVERIFY2(server.commands().contains(QStringLiteral("AUTH tls")),
             qPrintable(server.commands().join(u',')));
    QVERIFY2(!server.commands().contains(QStringLiteral("AUTH clear")),
             qPrintable(server.commands().join(u',')));
}

// A server that never greets would hold the mail for 30 s; "ВЫХОД" ends it at once.
void OrderMailTest::exitCancelsRunningMail()
{
    test::SmtpServerOptions silent;
    silent.neverGreet = true;
    test::SmtpTestServer server;
    QVERIFY2(server.start(silent), qPrintable(server.errorString()));
    pointAt(server.hostAndPort());
    auto program = start();
    TForm4& dialog = program->dialogs.transferDialog();
    bool disabledWhileSending = false;
    // sendThroughDialog() does not fit here, as it waits for a press to finish, and this press has
    // to be interrupted.
    test::whenDialogShows([&](QWidget&) {
        // Armed before "ДА" is clicked, because that click returns only when the mail has ended.
        // The timer fires in the event loop that runs meanwhile.
        QTimer::singleShot(300, [&] {
            // Both values hold only while the mail is running, so they are taken here, before
            // "ВЫХОД", and checked after everything has closed.
            disabledWhileSending = dialog.isTransferRunning() && !dialog.BitBtn4->isEnabled();
            dialog.BitBtn2->click();
        });
        dialog.BitBtn4->click();
    });
    QElapsedTimer clock;
    clock.start();
    program->form.BitBtn2->click();

    // Far above what cancelling takes and far below the 30 s wait, so a slow machine does not fail
    // the test while a missed cancellation does.
    QVERIFY(clock.elapsed() < 10000);
    QVERIFY(disabledWhileSending);
    QVERIFY(!dialog.isVisible());
    // Leaving is the user's own choice, so no failure box may appear.
    QCOMPARE(m_seen, QList<Seen>());
    QCOMPARE(dialog.ProgressBar1->value(), 0);
}

// The class with Q_OBJECT is declared in this source file, so the moc output has to be included at
// its end.
QTEST_MAIN(OrderMailTest)
#include "tst_order_mail.moc"
