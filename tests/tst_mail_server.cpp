// The loopback mail server and the mail reader that the mail tests and the demo rely on,
// driven by Python's smtplib, a client we did not write.

#include "support/SmtpTestServer.h"
#include "support/TestFiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace kv;

namespace {

// Plays whole SMTP sessions against a loopback server and compares what the client was told, which
// bytes the server kept and what the mail parser reads from them. A test starts its server first,
// because sessionWith needs the port, then adds any extra keys to those settings and hands them to
// runClient. That runs kClient in a separate Python process and returns its JSON result. One test
// bypasses smtplib and uses a bare socket, and the last one parses a handwritten file with no
// server at all.
const QString kUser = QStringLiteral("shop");
const QString kPassword = QStringLiteral("s3cret-Пароль"); // not ASCII: goes through argv
const QString kSender = QStringLiteral("client@distributor.example");
const QString kRecipient = QStringLiteral("orders@distributor.example");

// One SMTP session with smtplib. Settings come as JSON in argv[1]; it prints
// {"starttls": bool, "auth": "LOGIN PLAIN" or null, "reply": "250 OK" or the first refusal,
//  "sent_b64": the message bytes}.
const char* const kClient = R"(
import base64, json, smtplib, ssl, sys
from email import policy
from email.message import EmailMessage

a = json.loads(sys.argv[1])
result = {"starttls": False, "auth": None, "reply": None}

def message():
    if not a.get("compose"):
        return b"Subject: test\r\n\r\nbody\r\n"
    mail = EmailMessage()
    mail["Subject"] = "Заказ ООО «Ромашка»"
    mail["From"] = "Клиент <%s>" % a["from"]
    mail["To"] = a["to"]
    # A line that starts with a dot is stuffed on the wire and must arrive unstuffed.
    mail.set_content("ЗАКАЗ ОТ ООО «Ромашка»\n.точка в начале\n", charset="windows-1251",
                     cte="8bit")
    mail.add_attachment(bytes(range(256)) * 4, maintype="application",
                        subtype="octet-stream", filename="zakaz.html")
    return mail.as_bytes(policy=policy.SMTP)

def b64(text):
    return base64.b64encode(text.encode("utf-8")).decode("ascii")

def session():
    s = smtplib.SMTP("127.0.0.1", a["port"], timeout=10)
    s.ehlo("client.example")
    result["starttls"] = s.has_extn("starttls")
    if a.get("ca"):
        s.starttls(context=ssl.create_default_context(cafile=a["ca"]))
        s.ehlo("client.example")
    auth = s.esmtp_features.get("auth")
    result["auth"] = auth.strip() if auth is not None else None
    steps = []
    if a.get("user") is not None:
        steps += [(lambda: s.docmd("AUTH LOGIN"), 334), (lambda: s.docmd(b64(a["user"])), 334),
                  (lambda: s.docmd(b64(a["password"])), 235)]
    data = message()
    result["sent_b64"] = base64.b64encode(data).decode("ascii")
    steps += [(lambda: s.mail(a["from"]), 250), (lambda: s.rcpt(a["to"]), 250)]
    if a.get("hang_up_in_data"):
        steps += [(lambda: s.docmd("DATA"), 354)]
    else:
        steps += [(lambda: s.data(data), 250)]
    for step, expected in steps:
        code, text = step()
        result["reply"] = "%d %s" % (code, text.decode())
        if code != expected:
            break
    else:
        if a.get("hang_up_in_data"):
            s.sock.sendall(data[: len(data) // 2])
            s.sock.close()
            return
    s.quit()

session()
print(json.dumps(result))
)";

// Blocks until the script ends. The script prints once, at its very end, so a run that fails only
// warns here and gives an empty object; the callers notice because "reply" is then missing.
QJsonObject runClient(QJsonObject settings)
{
    QProcess client;
    // The script and the settings are separate arguments and no shell is involved, so their
    // quotes, spaces and line breaks need no escaping.
    client.start(QStringLiteral(KVALTOR_SYSTEM_PYTHON),
                 {QStringLiteral("-c"), QString::fromUtf8(kClient),
                  QString::fromUtf8(QJsonDocument(settings).toJson(QJsonDocument::Compact))});
    // The limit is longer than the script's own 10 s socket timeout, so one unanswered command
    // normally ends as a Python traceback on stderr, which the warning shows.
    if (!client.waitForFinished(30000) || client.exitCode() != 0)
        qWarning().noquote() << "smtplib client failed:"
                             << QString::fromUtf8(client.readAllStandardError());
    return QJsonDocument::fromJson(client.readAllStandardOutput()).object();
}

QJsonObject sessionWith(quint16 port, const QString& user = {}, const QString& password = {})
{
    QJsonObject settings{{QStringLiteral("port"), port},
                         {QStringLiteral("from"), kSender},
                         {QStringLiteral("to"), kRecipient}};
    // Null, not empty, means "send no AUTH": the keys are then absent and the script's
    // a.get("user") gives None. An empty but non-null user would still be sent.
    if (!user.isNull()) {
        settings.insert(QStringLiteral("user"), user);
        settings.insert(QStringLiteral("password"), password);
    }
    return settings;
}

// The same 1024 bytes as the script's bytes(range(256)) * 4 attachment, so a byte changed anywhere
// on the way shows up in the comparison.
QByteArray everyByte()
{
    QByteArray bytes;
    for (int value = 0; value < 256; ++value)
        bytes.append(char(value));
    return bytes.repeated(4);
}

} // namespace

// Qt Test runs the private slots in the order declared and feeds sessions() from sessions_data()
// by name. There is no shared fixture: a test that needs a server starts its own.
class MailServerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void sessions_data();
    void sessions();
    void neverGreetSendsNothing();
    void keepsTheMessageAsSent();
    void clientHangingUpLosesNothingKept();
    void readMailShowsTheWire();
};

// Each row gives its values in the order of the columns above it. QString() stands for null, which
// sessions() tells apart from an empty string.
void MailServerTest::sessions_data()
{
    QTest::addColumn<QString>("auth");
    QTest::addColumn<bool>("tls");
    QTest::addColumn<QStringList>("rejectSenders");
    QTest::addColumn<QStringList>("rejectRecipients");
    QTest::addColumn<QString>("clientUser"); // null: the client sends no AUTH
    QTest::addColumn<QString>("clientPassword");
    QTest::addColumn<QString>("listedAuth");      // null: EHLO lists no AUTH
    QTest::addColumn<QString>("reply");           // the last reply the client got
    QTest::addColumn<QString>("authenticatedAs"); // of the kept message

    const QStringList none;
    // Compared as one string, so the order of the mechanisms matters too.
    const QString login = QStringLiteral("LOGIN PLAIN");
    QTest::newRow("login, right password")
        << "login" << false << none << none << kUser << kPassword << login << "250 OK" << kUser;
    // The script walks AUTH LOGIN (334), the user (334), the password (535 where 235 is expected)
    // and stops there, before MAIL.
    QTest::newRow("login, wrong password")
        << "login" << false << none << none << kUser << "wrong" << login
        << "535 5.7.8 Authentication credentials invalid" << QString();
    // The refusal has to come at MAIL or RCPT: smtplib's data() raises when DATA is answered with
    // anything but 354, and the run would then yield no result.
    QTest::newRow("login, no AUTH sent")
        << "login" << false << none << none << QString() << QString() << login
        << "530 5.7.0 Authentication required" << QString();
    QTest::newRow("none") << "none" << false << none << none << QString() << QString() << QString()
                          << "250 OK" << QString();
    // AUTH is listed but not demanded: the client sends none, and its mail is accepted with no
    // user recorded.
    QTest::newRow("plain") << "plain" << false << none << none << QString() << QString() << "PLAIN"
                           << "250 OK" << QString();
    QTest::newRow("rejected sender")
        << "none" << false << QStringList{kSender} << none << QString() << QString() << QString()
        << "553 5.7.1 <client@distributor.example>: Sender address rejected" << QString();
    // The recipient is second in the list, so matching the first entry alone would not pass.
    QTest::newRow("recipient on the rejected list")
        << "none" << false << none
        << QStringList{QStringLiteral("copy@distributor.example"), kRecipient} << QString()
        << QString() << QString()
        << "550 5.1.1 <orders@distributor.example>: Recipient address rejected" << QString();
    // The script's default SSL context checks both the chain and the host name. It sends EHLO
    // again after STARTTLS, so the listed AUTH comes from the encrypted session, while "starttls"
    // was read before it.
    QTest::newRow("STARTTLS, certificate for 127.0.0.1")
        << "login" << true << none << none << kUser << kPassword << login << "250 OK" << kUser;
}

void MailServerTest::sessions()
{
    QFETCH(QString, auth);
    QFETCH(bool, tls);
    QFETCH(QStringList, rejectSenders);
    QFETCH(QStringList, rejectRecipients);
    QFETCH(QString, clientUser);
    QFETCH(QString, clientPassword);
    QFETCH(QString, listedAuth);
    QFETCH(QString, reply);
    QFETCH(QString, authenticatedAs);
    test::SmtpServerOptions options;
    options.auth = auth;
    options.user = kUser;
    options.password = kPassword;
    options.rejectSenders = rejectSenders;
    options.rejectRecipients = rejectRecipients;
    options.selfSignedTls = tls;
    test::SmtpTestServer server;
    // QVERIFY2 returns from the test on failure, so the port and certificate path below are read
    // only from a started server.
    QVERIFY2(server.start(options), qPrintable(server.errorString()));
    QJsonObject settings = sessionWith(server.port(), clientUser, clientPassword);
    if (tls) // the client checks the certificate against 127.0.0.1
        settings.insert(QStringLiteral("ca"), server.certificatePath());

    const QJsonObject result = runClient(settings);

    QCOMPARE(result.value(QStringLiteral("starttls")).toBool(), tls);
    QCOMPARE(result.value(QStringLiteral("auth")).toString(), listedAuth);
    // QString compares null and empty as equal, so the null check is separate. JSON null means
    // EHLO listed no AUTH; a key missing after a failed run is undefined, not null, and fails
    // here.
    QCOMPARE(result.value(QStringLiteral("auth")).isNull(), listedAuth.isNull());
    QCOMPARE(result.value(QStringLiteral("reply")).toString(), reply);
    const QList<test::ReceivedMail> received = server.received();
    // A refused session must leave nothing behind, and the return keeps first() from being called
    // on an empty list.
    if (reply != QLatin1String("250 OK")) {
        QVERIFY(received.isEmpty());
        return;
    }
    QCOMPARE(received.size(), 1);
    QCOMPARE(received.first().mailFrom, kSender);
    QCOMPARE(received.first().rcptTos, QStringList{kRecipient});
    QCOMPARE(received.first().authenticated, authenticatedAs);
    // Null means the sender did not authenticate; the comparison above would accept an empty name
    // as well.
    QCOMPARE(received.first().authenticated.isNull(), authenticatedAs.isNull());
    // The last CR LF belongs to the message. smtplib adds only the dot line after it, which must
    // not be kept.
    QCOMPARE(received.first().raw, QByteArray("Subject: test\r\n\r\nbody\r\n"));
}

// A client waiting for the greeting must meet a server that never sends one.
void MailServerTest::neverGreetSendsNothing()
{
    test::SmtpServerOptions options;
    options.neverGreet = true;
    test::SmtpTestServer server;
    QVERIFY2(server.start(options), qPrintable(server.errorString()));

    // A bare socket, because smtplib waits for the greeting in its constructor and would never get
    // as far as sending EHLO.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    QVERIFY(fd >= 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(server.port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The outcomes are collected and checked only after close(): a failing QCOMPARE returns at
    // once and would leave the descriptor open.
    const int connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    const QByteArray hello("EHLO client.example\r\n");
    const bool wrote = ::write(fd, hello.constData(), size_t(hello.size())) == hello.size();
    // End of stream also counts as readable, and poll reports errors and hang-ups unasked, so 0
    // after one second rules out data, a close and a reset alike.
    pollfd waiting{fd, POLLIN, 0};
    const int ready = ::poll(&waiting, 1, 1000);
    ::close(fd);

    QCOMPARE(connected, 0);
    QVERIFY(wrote);
    QCOMPARE(ready, 0); // no byte, and the connection neither closed nor reset
}

void MailServerTest::keepsTheMessageAsSent()
{
    test::SmtpTestServer server;
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    QJsonObject settings = sessionWith(server.port());
    settings.insert(QStringLiteral("compose"), true);

    const QJsonObject result = runClient(settings);

    QCOMPARE(result.value(QStringLiteral("reply")).toString(), QStringLiteral("250 OK"));
    const QList<test::ReceivedMail> received = server.received();
    QCOMPARE(received.size(), 1);
    // smtplib stuffed the dot; the file has the message as the client composed it.
    const QByteArray sent =
        QByteArray::fromBase64(result.value(QStringLiteral("sent_b64")).toString().toLatin1());
    // Makes sure the composed mail really has a line starting with a dot; without one the next
    // comparison would say nothing about unstuffing.
    QVERIFY(sent.contains("\r\n.\xf2\xee\xf7\xea\xe0"));
    QCOMPARE(received.first().raw, sent);

    const QJsonObject mail = test::parseMail(received.first().emlPath);
    QCOMPARE(mail.value(QStringLiteral("defects")).toArray(), QJsonArray());
    // "headers" holds the decoded text and "raw_headers" the encoded words as they stand in the
    // file.
    QCOMPARE(test::mailHeader(mail, QStringLiteral("Subject"), QStringLiteral("headers")),
             QStringLiteral("Заказ ООО «Ромашка»"));
    QVERIFY(test::mailHeader(mail, QStringLiteral("Subject"), QStringLiteral("raw_headers"))
                .startsWith(QStringLiteral("=?utf-8?")));
    QCOMPARE(test::mailHeader(mail, QStringLiteral("From"), QStringLiteral("headers")),
             QStringLiteral("Клиент <client@distributor.example>"));
    QCOMPARE(mail.value(QStringLiteral("content_type")).toString(),
             QStringLiteral("multipart/mixed"));
    QVERIFY(!mail.value(QStringLiteral("params"))
                 .toObject()
                 .value(QStringLiteral("boundary"))
                 .toString()
                 .isEmpty());
    const QJsonArray parts = mail.value(QStringLiteral("parts")).toArray();
    QCOMPARE(parts.size(), 2);
    const QJsonObject text = parts.at(0).toObject();
    QCOMPARE(text.value(QStringLiteral("content_type")).toString(), QStringLiteral("text/plain"));
    QCOMPARE(text.value(QStringLiteral("params")).toObject().value(QStringLiteral("charset")),
             QStringLiteral("windows-1251"));
    QCOMPARE(text.value(QStringLiteral("cte")).toString(), QStringLiteral("8bit"));
    // The payload is windows-1251 bytes, not decoded text. The script's \n became CR LF when
    // policy.SMTP serialised the mail.
    QCOMPARE(test::mailPayload(text),
             QByteArray("\xc7\xc0\xca\xc0\xc7 \xce\xd2 \xce\xce\xce "
                        "\xab\xd0\xee\xec\xe0\xf8\xea\xe0\xbb\r\n"
                        ".\xf2\xee\xf7\xea\xe0 \xe2 \xed\xe0\xf7\xe0\xeb\xe5\r\n"));
    const QJsonObject file = parts.at(1).toObject();
    QCOMPARE(file.value(QStringLiteral("cte")).toString(), QStringLiteral("base64"));
    QCOMPARE(file.value(QStringLiteral("disposition")).toString(), QStringLiteral("attachment"));
    QCOMPARE(file.value(QStringLiteral("filename")).toString(), QStringLiteral("zakaz.html"));
    // Python puts 57 bytes on a line: 1024 bytes make 17 full lines of 76 characters, and the last
    // 55 bytes are padded to 76 as well.
    QCOMPARE(file.value(QStringLiteral("raw_lines_max")).toInt(), 76); // base64 lines
    QCOMPARE(test::mailPayload(file), everyByte());
}

// The demo keeps its mail across restarts, and a client that hangs up in the middle of DATA
// must neither end the server nor leave half a message behind.
void MailServerTest::clientHangingUpLosesNothingKept()
{
    QTemporaryDir dir;
    // Numbering must go on from what the folder holds, so the next kept mail is 0008.
    const QString earlier = dir.filePath(QStringLiteral("0007.eml"));
    test::writeBytes(earlier, "Subject: kept\r\n\r\nearlier\r\n");
    test::writeBytes(dir.filePath(QStringLiteral("0007.json")), "{}");
    QProcess server;
    test::endWithParent(server);
    server.start(QStringLiteral(KVALTOR_SYSTEM_PYTHON),
                 {QStringLiteral(KVALTOR_SOURCE_DIR "/demo/mail_server.py"),
                  QStringLiteral("--folder"), dir.path(), QStringLiteral("--watch-stdin")});
    // A read may deliver part of a line, so this waits until a whole one, the port, is buffered. A
    // timeout or an early exit fails with the server's stderr.
    while (!server.canReadLine())
        QVERIFY2(server.waitForReadyRead(10000), server.readAllStandardError().constData());
    const quint16 port = quint16(server.readLine().trimmed().toUInt());
    // toUInt gives 0 for text that is no number, so this also catches an unexpected first line.
    QVERIFY(port != 0);

    QJsonObject broken = sessionWith(port);
    // The script sends 11 of the 23 message bytes, "Subject: te", and closes the socket without
    // the final dot. The 354 therefore stays the last reply it saw.
    broken.insert(QStringLiteral("hang_up_in_data"), true);
    QCOMPARE(runClient(broken).value(QStringLiteral("reply")).toString(),
             QStringLiteral("354 End data with <CR><LF>.<CR><LF>"));
    // Runs after the first client has exited, so it shows that the same server process still takes
    // mail.
    QCOMPARE(runClient(sessionWith(port)).value(QStringLiteral("reply")).toString(),
             QStringLiteral("250 OK"));

    // Closing the channel ends the server's stdin, which --watch-stdin has to turn into a normal
    // exit with code 0. It must come after both sessions.
    server.closeWriteChannel();
    QVERIFY(server.waitForFinished(10000));
    QCOMPARE(server.exitCode(), 0);
    // Hidden files are listed too, so a leftover under a dot name would show. The broken session
    // must leave no file and use up no number.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
             QStringList({"0007.eml", "0007.json", "0008.eml", "0008.json"}));
    QCOMPARE(test::readBytes(earlier), QByteArray("Subject: kept\r\n\r\nearlier\r\n"));
    QCOMPARE(test::readBytes(dir.filePath(QStringLiteral("0008.eml"))),
             QByteArray("Subject: test\r\n\r\nbody\r\n"));
}

// What the reader reports of a mail with faults only the bytes show.
void MailServerTest::readMailShowsTheWire()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("faulty.eml"));
    const QByteArray longLine(120, 'x');
    // The faults are a header with raw 8-bit bytes and a multipart body that never gets its
    // closing "--b--".
    test::writeBytes(path, "Subject: \xcf\xf0\xe8\xe2\xe5\xf2\r\n"
                           "MIME-Version: 1.0\r\n"
                           "Content-Type: multipart/mixed; boundary=\"b\"\r\n"
                           "\r\n"
                           "preamble line\r\n"
                           "--b\r\n"
                           "Content-Type: text/plain; charset=\"Windows-1251\"\r\n"
                           "\r\n" +
                               longLine +
                               "\r\n"
                               "--b\r\n"
                               "Content-Type: text/html\r\n"
                               "\r\n"
                               "<html>\r\n");

    const QJsonObject mail = test::parseMail(path);

    QVERIFY(mail.value(QStringLiteral("defects"))
                .toArray()
                .contains(QStringLiteral("CloseBoundaryNotFoundDefect")));
    // Raw cp1251 in a header: each byte as the Latin-1 character of its code.
    QCOMPARE(test::mailHeader(mail, QStringLiteral("Subject"), QStringLiteral("raw_headers")),
             QString::fromLatin1("\xcf\xf0\xe8\xe2\xe5\xf2"));
    // The line break before "--b" is not part of the preamble.
    QCOMPARE(mail.value(QStringLiteral("preamble")).toString(), QStringLiteral("preamble line"));
    const QJsonArray parts = mail.value(QStringLiteral("parts")).toArray();
    QCOMPARE(parts.size(), 2);
    const QJsonObject text = parts.at(0).toObject();
    // The charset is reported as spelled in the mail, with its capital W.
    QCOMPARE(text.value(QStringLiteral("params")).toObject().value(QStringLiteral("charset")),
             QStringLiteral("Windows-1251"));
    // With no Content-Transfer-Encoding header the reader must write an explicit null: a default
    // such as 7bit fails, and so does a missing key, which is undefined rather than null.
    QVERIFY(text.value(QStringLiteral("cte")).isNull());
    // Counts the 120 characters without their CR LF.
    QCOMPARE(text.value(QStringLiteral("raw_lines_max")).toInt(), 120);
    QCOMPARE(test::mailPayload(text),
             longLine); // the CR LF before a boundary belongs to the boundary
    // The last part is still reported although its closing boundary never comes.
    QCOMPARE(parts.at(1).toObject().value(QStringLiteral("content_type")).toString(),
             QStringLiteral("text/html"));
}

// Creates a QCoreApplication, so the test runs without a display.
QTEST_GUILESS_MAIN(MailServerTest)
#include "tst_mail_server.moc"
