#include "config/InstallationSettings.h"
#include "net/DistributorMail.h"
#include "net/MailMessage.h"
#include "net/SmtpClient.h"
#include "net/TransferControl.h"
#include "platform/TextCodec.h"
#include "support/HttpTestServer.h"
#include "support/SmtpTestServer.h"
#include "support/TestCertificates.h"
#include "support/TestFiles.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace kv;
using Stage = SmtpFailure::Stage;

namespace {

const QString kUser = QStringLiteral("shop");
const QString kPassword = QStringLiteral("s3cret-Пароль");
const QString kSender = QStringLiteral("client@distributor.example");
const QString kRecipient = QStringLiteral("orders@distributor.example");

// Short limits, so the time-out cases end quickly.
TransferSettings quickSettings()
{
    TransferSettings settings;
    settings.connectTimeout = std::chrono::seconds(1);
    settings.stallTimeout = std::chrono::seconds(2);
    return settings;
}

SmtpAccount accountOn(const test::SmtpTestServer& server, const QString& password = kPassword)
{
    SmtpAccount account;
    account.server = server.hostAndPort();
    account.user = kUser;
    account.password = password;
    return account;
}

test::SmtpServerOptions loginServer()
{
    test::SmtpServerOptions options;
    options.auth = QStringLiteral("login");
    options.user = kUser;
    options.password = kPassword;
    return options;
}

QByteArray everyByte()
{
    QByteArray bytes;
    for (int value = 0; value < 256; ++value)
        bytes.append(char(value));
    return bytes.repeated(5);
}

// What send() throws, or a null stage when it throws no SmtpFailure.
struct Outcome
{
    std::optional<Stage> stage;
    QString message;
};

Outcome sendCatching(SmtpClient& client, const SmtpAccount& account, const QByteArray& message)
{
    try {
        client.send(account, kSender, {kRecipient}, message);
    } catch (const SmtpFailure& failure) {
        return {failure.stage(), failure.message()};
    }
    return {};
}

QByteArray smallMail()
{
    MailMessage mail;
    mail.date = QDateTime::currentDateTime();
    mail.subject = QStringLiteral("ZAKAZ");
    mail.from = kSender;
    mail.to = kRecipient;
    mail.bodyLines = {QStringLiteral("ЗАКАЗ ОТ ООО Ромашка")};
    mail.attachmentName = QStringLiteral("zakaz.html");
    return composeMail(mail, QByteArrayLiteral("<html> \r\n</html>\r\n"), randomBoundary());
}

} // namespace

class SmtpTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void delivers_data();
    void delivers();
    void mailAsAMimeParserReadsIt();
    void longLinesGoQuotedPrintable();
    void replyToListsOnlyAddresses_data();
    void replyToListsOnlyAddresses();
    void serverRefusals_data();
    void serverRefusals();
    void connectingFailures();
    void tls_data();
    void tls();
    void plainServerWithoutTlsRequired_data();
    void plainServerWithoutTlsRequired();
    void trustedCertificates_data();
    void trustedCertificates();
    void unusableCaFile_data();
    void unusableCaFile();
    void cancelEndsTheWait();
    void missingAttachmentStopsBeforeConnecting();
    void missingSettingsAreNamed_data();
    void missingSettingsAreNamed();
};

void SmtpTest::delivers_data()
{
    QTest::addColumn<QString>("auth");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("authenticatedAs");
    QTest::newRow("LOGIN offered and required") << "login" << kUser << kUser;
    QTest::newRow("no AUTH offered") << "none" << kUser << QString();
    QTest::newRow("only PLAIN offered") << "plain" << kUser << QString();
    QTest::newRow("no account") << "none" << QString() << QString();
}

void SmtpTest::delivers()
{
    QFETCH(QString, auth);
    QFETCH(QString, user);
    QFETCH(QString, authenticatedAs);
    test::SmtpServerOptions options = loginServer();
    options.auth = auth;
    test::SmtpTestServer server;
    QVERIFY2(server.start(options), qPrintable(server.errorString()));
    TransferControl control;
    SmtpClient client(control, quickSettings());
    SmtpAccount account = accountOn(server);
    account.user = user;
    const QByteArray message = smallMail();

    client.send(account, QStringLiteral("Клиент <") + kSender + QLatin1Char('>'),
                {kRecipient, QStringLiteral("copy@distributor.example")}, message);
    // The same client sends again on a fresh connection.
    client.send(account, kSender, {kRecipient}, message);

    const QList<test::ReceivedMail> received = server.received();
    QCOMPARE(received.size(), 2);
    QCOMPARE(received.at(0).mailFrom, kSender);
    QCOMPARE(received.at(0).rcptTos,
             QStringList({kRecipient, QStringLiteral("copy@distributor.example")}));
    QCOMPARE(received.at(0).authenticated, authenticatedAs);
    QCOMPARE(received.at(0).raw, message);
    QCOMPARE(received.at(1).raw, message);
}

void SmtpTest::mailAsAMimeParserReadsIt()
{
    test::SmtpTestServer server;
    QVERIFY2(server.start(loginServer()), qPrintable(server.errorString()));
    MailMessage mail;
    mail.date = QDateTime::currentDateTime();
    mail.subject = QStringLiteral("Заявка: болты & гайки");
    mail.from = QStringLiteral("Клиент Ромашки <") + kSender + QLatin1Char('>');
    mail.to = QStringLiteral("Отдел заказов <") + kRecipient + QLatin1Char('>');
    mail.replyTo = QStringLiteral("zakaz@romashka.example, Бухгалтерия <buh@romashka.example>");
    mail.bodyLines = {QStringLiteral("ЗАКАЗ ОТ ООО «Ромашка»"), QStringLiteral(".точка в начале"),
                      QStringLiteral("Примечание: раз\nдва\r\n.три")};
    mail.attachmentName = QStringLiteral("zakaz.html");
    const QByteArray attachment = everyByte();
    TransferControl control;
    SmtpClient client(control, quickSettings());
    client.send(accountOn(server), mail.from, {mail.to},
                composeMail(mail, attachment, randomBoundary()));

    QCOMPARE(server.received().size(), 1);
    const QJsonObject parsed = test::parseMail(server.received().first().emlPath);
    QCOMPARE(parsed.value(QStringLiteral("defects")).toArray(), QJsonArray());
    QCOMPARE(test::mailHeader(parsed, QStringLiteral("Subject")), mail.subject);
    QCOMPARE(test::mailHeader(parsed, QStringLiteral("From")), mail.from);
    QCOMPARE(test::mailHeader(parsed, QStringLiteral("To")), mail.to);
    QCOMPARE(test::mailHeader(parsed, QStringLiteral("Reply-To")),
             QStringLiteral("zakaz@romashka.example, Бухгалтерия <buh@romashka.example>"));
    QCOMPARE(test::mailHeader(parsed, QStringLiteral("X-Priority")), QStringLiteral("1"));
    QCOMPARE(test::mailHeader(parsed, QStringLiteral("MIME-Version")), QStringLiteral("1.0"));
    QVERIFY(!test::mailHeader(parsed, QStringLiteral("Message-ID")).isEmpty());
    const QDateTime date =
        QDateTime::fromString(test::mailHeader(parsed, QStringLiteral("Date")), Qt::RFC2822Date);
    QVERIFY2(date.isValid(), qPrintable(test::mailHeader(parsed, QStringLiteral("Date"))));
    QVERIFY(qAbs(date.secsTo(mail.date)) <= 1);
    QCOMPARE(date.offsetFromUtc(), mail.date.offsetFromUtc());

    QCOMPARE(parsed.value(QStringLiteral("content_type")).toString(),
             QStringLiteral("multipart/mixed"));
    QCOMPARE(parsed.value(QStringLiteral("params")).toObject().value(QStringLiteral("charset")),
             QStringLiteral("Windows-1251"));
    const QJsonArray parts = parsed.value(QStringLiteral("parts")).toArray();
    QCOMPARE(parts.size(), 2);
    const QJsonObject text = parts.at(0).toObject();
    QCOMPARE(text.value(QStringLiteral("content_type")).toString(), QStringLiteral("text/plain"));
    QCOMPARE(text.value(QStringLiteral("params")).toObject().value(QStringLiteral("charset")),
             QStringLiteral("Windows-1251"));
    QCOMPARE(text.value(QStringLiteral("cte")).toString(), QStringLiteral("8bit"));
    QCOMPARE(test::mailPayload(text),
             encodeText(QStringLiteral("ЗАКАЗ ОТ ООО «Ромашка»\r\n.точка в "
                                       "начале\r\nПримечание: раз\r\nдва\r\n.три\r\n")));
    const QJsonObject file = parts.at(1).toObject();
    QCOMPARE(file.value(QStringLiteral("content_type")).toString(),
             QStringLiteral("application/octet-stream"));
    QCOMPARE(file.value(QStringLiteral("params")).toObject().value(QStringLiteral("name")),
             QStringLiteral("zakaz.html"));
    QCOMPARE(file.value(QStringLiteral("cte")).toString(), QStringLiteral("base64"));
    QCOMPARE(file.value(QStringLiteral("disposition")).toString(), QStringLiteral("attachment"));
    QCOMPARE(file.value(QStringLiteral("filename")).toString(), QStringLiteral("zakaz.html"));
    QCOMPARE(test::mailPayload(file), attachment);

    // On the wire: CR LF only, and no line longer than SMTP allows.
    const QByteArray raw = server.received().first().raw;
    QCOMPARE(raw.count('\n'), raw.count("\r\n"));
    QCOMPARE(raw.count('\r'), raw.count("\r\n"));
    for (const QJsonValue& part : parts)
        QVERIFY(part.toObject().value(QStringLiteral("raw_lines_max")).toInt() <= 998);
}

// A note typed as one long paragraph would be refused as a line too long for SMTP.
void SmtpTest::longLinesGoQuotedPrintable()
{
    test::SmtpTestServer server;
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    MailMessage mail;
    mail.date = QDateTime::currentDateTime();
    mail.subject = QStringLiteral("ZAYAVKA ASSORTIMENTA");
    mail.from = kSender;
    mail.to = kRecipient;
    const QString note =
        QStringLiteral("Примечание: ") + QStringLiteral("очень нужная позиция = ").repeated(60);
    mail.bodyLines = {QStringLiteral("ЗАЯВКА ОТ ООО"), note + QLatin1Char(' ')};
    mail.attachmentName = QStringLiteral("zakaz.html");
    TransferControl control;
    SmtpClient client(control, quickSettings());
    client.send({server.hostAndPort(), {}, {}, false, {}}, kSender, {kRecipient},
                composeMail(mail, QByteArrayLiteral("x"), randomBoundary()));

    QCOMPARE(server.received().size(), 1);
    const QJsonObject parsed = test::parseMail(server.received().first().emlPath);
    const QJsonObject text = parsed.value(QStringLiteral("parts")).toArray().at(0).toObject();
    QCOMPARE(text.value(QStringLiteral("cte")).toString(), QStringLiteral("quoted-printable"));
    QVERIFY(text.value(QStringLiteral("raw_lines_max")).toInt() <= 76);
    QCOMPARE(test::mailPayload(text),
             encodeText(QStringLiteral("ЗАЯВКА ОТ ООО\r\n") + note + QStringLiteral(" \r\n")));
}

void SmtpTest::replyToListsOnlyAddresses_data()
{
    QTest::addColumn<QString>("replyTo");
    QTest::addColumn<QByteArray>("field");
    QTest::newRow("profile without a mailbox") << "000000" << QByteArray();
    QTest::newRow("empty") << "" << QByteArray();
    QTest::newRow("blank entries")
        << " a@x.example, ,b@y.example," << QByteArray("Reply-To: a@x.example, b@y.example\r\n");
}

void SmtpTest::replyToListsOnlyAddresses()
{
    QFETCH(QString, replyTo);
    QFETCH(QByteArray, field);
    MailMessage mail;
    mail.date = QDateTime::currentDateTime();
    mail.from = kSender;
    mail.to = kRecipient;
    mail.replyTo = replyTo;
    const QByteArray composed = composeMail(mail, {}, randomBoundary());
    if (field.isEmpty())
        QVERIFY(!composed.contains("Reply-To"));
    else
        QVERIFY(composed.contains(field));
}

void SmtpTest::serverRefusals_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QStringList>("rejectSenders");
    QTest::addColumn<QStringList>("rejectRecipients");
    QTest::addColumn<QString>("reply");
    QTest::newRow("wrong password") << "wrong" << QStringList() << QStringList()
                                    << "535 5.7.8 Authentication credentials invalid";
    QTest::newRow("sender rejected")
        << kPassword << QStringList{kSender} << QStringList()
        << "553 5.7.1 <client@distributor.example>: Sender address rejected";
    QTest::newRow("recipient rejected")
        << kPassword << QStringList() << QStringList{kRecipient}
        << "550 5.1.1 <orders@distributor.example>: Recipient address rejected";
}

// What the server refuses after the greeting is a failure in sending, told in its own words;
// the credentials never appear in it.
void SmtpTest::serverRefusals()
{
    QFETCH(QString, password);
    QFETCH(QStringList, rejectSenders);
    QFETCH(QStringList, rejectRecipients);
    QFETCH(QString, reply);
    test::SmtpServerOptions options = loginServer();
    options.rejectSenders = rejectSenders;
    options.rejectRecipients = rejectRecipients;
    test::SmtpTestServer server;
    QVERIFY2(server.start(options), qPrintable(server.errorString()));
    TransferControl control;
    SmtpClient client(control, quickSettings());

    const Outcome outcome = sendCatching(client, accountOn(server, password), smallMail());

    QCOMPARE(outcome.stage, std::optional(Stage::Sending));
    QCOMPARE(outcome.message, reply);
    QVERIFY(!outcome.message.contains(password));
    QVERIFY(!outcome.message.contains(QString::fromLatin1(password.toUtf8().toBase64())));
    QVERIFY(server.received().isEmpty());
}

void SmtpTest::connectingFailures()
{
    TransferControl control;
    SmtpClient client(control, quickSettings());
    const quint16 closedPort = test::freeLoopbackPort();
    SmtpAccount account{
        QStringLiteral("127.0.0.1:%1").arg(closedPort), kUser, kPassword, false, {}};
    Outcome outcome = sendCatching(client, account, smallMail());
    QCOMPARE(outcome.stage, std::optional(Stage::Connecting));
    QCOMPARE(outcome.message,
             QStringLiteral("Нет связи с сервером 127.0.0.1:%1: подключение не установлено.")
                 .arg(closedPort));

    test::SmtpServerOptions silent;
    silent.neverGreet = true;
    test::SmtpTestServer server;
    QVERIFY2(server.start(silent), qPrintable(server.errorString()));
    outcome = sendCatching(client, accountOn(server), smallMail());
    QCOMPARE(outcome.stage, std::optional(Stage::Connecting));
    // It took the connection: not a failure to connect.
    QCOMPARE(outcome.message,
             QStringLiteral("Сервер почты %1 принял подключение, но перестал отвечать: ответа не "
                            "было 1 с.")
                 .arg(server.hostAndPort()));
}

const QString kUnverifiedCertificate =
    QStringLiteral("Сертификат сервера почты %1 не прошёл проверку: его не подтверждает ни один "
                   "удостоверяющий центр системы, или он выдан на другое имя. Если у сервера "
                   "сертификат собственного удостоверяющего центра, укажите файл этого центра в "
                   "SmtpCaFile (kvaltor.ini).");

void SmtpTest::tls_data()
{
    QTest::addColumn<bool>("serverOffersTls");
    QTest::addColumn<bool>("serverRefusesTls");
    QTest::addColumn<bool>("requireTls");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("commands");
    const QStringList refused{QStringLiteral("EHLO clear"), QStringLiteral("STARTTLS clear")};
    QTest::newRow("certificate that does not verify")
        << true << false << false << kUnverifiedCertificate << refused;
    for (const bool requireTls : {false, true})
        QTest::addRow("STARTTLS offered, then refused with 454, TLS %s",
                      requireTls ? "required" : "not required")
            << true << true << requireTls
            << "Сервер почты %1 предложил защищённое соединение (STARTTLS), но не установил "
               "его: 454 4.7.0 TLS not available due to temporary reason\nИмя и пароль без "
               "шифрования не передавались."
            << refused;
    QTest::newRow("TLS required, none offered")
        << false << false << true
        << "Сервер почты %1 не предлагает защищённого соединения (STARTTLS), а настройки "
           "установки требуют его."
        << QStringList{QStringLiteral("EHLO clear")};
}

// Nothing goes out in the clear once TLS is offered or required: no AUTH, no mail.
void SmtpTest::tls()
{
    QFETCH(bool, serverOffersTls);
    QFETCH(bool, serverRefusesTls);
    QFETCH(bool, requireTls);
    QFETCH(QString, message);
    QFETCH(QStringList, commands);
    test::SmtpServerOptions options = loginServer();
    options.selfSignedTls = serverOffersTls;
    options.refuseStartTls = serverRefusesTls;
    test::SmtpTestServer server;
    QVERIFY2(server.start(options), qPrintable(server.errorString()));
    TransferControl control;
    SmtpClient client(control, quickSettings());
    SmtpAccount account = accountOn(server);
    account.requireTls = requireTls;

    const Outcome outcome = sendCatching(client, account, smallMail());

    QCOMPARE(outcome.stage, std::optional(Stage::Connecting));
    QCOMPARE(outcome.message, message.arg(server.hostAndPort()));
    QVERIFY(server.received().isEmpty());
    // One connection, ended (QUIT, if at all) right after the refusal.
    QStringList heard = server.commands();
    heard.removeAll(QStringLiteral("QUIT clear"));
    QCOMPARE(heard, commands);
}

void SmtpTest::plainServerWithoutTlsRequired_data()
{
    QTest::addColumn<bool>("heloOnly");
    QTest::addColumn<bool>("requireTls");
    QTest::addColumn<QString>("authenticatedAs"); // null: refused
    QTest::newRow("EHLO without STARTTLS") << false << false << kUser;
    QTest::newRow("HELO only") << true << false << QString();
    QTest::newRow("HELO only, TLS required") << true << true << QString();
}

// A server that does not offer STARTTLS gets the mail in the clear, as it always did, once
// the client has seen that it offers none, unless TLS is required.
void SmtpTest::plainServerWithoutTlsRequired()
{
    QFETCH(bool, heloOnly);
    QFETCH(bool, requireTls);
    QFETCH(QString, authenticatedAs);
    test::SmtpServerOptions options = loginServer();
    if (heloOnly) {
        options = {};
        options.heloOnly = true;
    }
    test::SmtpTestServer server;
    QVERIFY2(server.start(options), qPrintable(server.errorString()));
    TransferControl control;
    SmtpClient client(control, quickSettings());
    SmtpAccount account = accountOn(server);
    account.requireTls = requireTls;
    const QByteArray message = smallMail();

    const Outcome outcome = sendCatching(client, account, message);

    const QList<test::ReceivedMail> received = server.received();
    const QStringList heard = server.commands();
    QVERIFY2(!heard.contains(QStringLiteral("STARTTLS clear")), qPrintable(heard.join(u',')));
    if (requireTls) {
        QCOMPARE(outcome.message,
                 QStringLiteral("Сервер почты %1 не предлагает защищённого соединения "
                                "(STARTTLS), а настройки установки требуют его.")
                     .arg(server.hostAndPort()));
        QVERIFY(received.isEmpty());
        QVERIFY2(!heard.contains(QStringLiteral("HELO clear")), qPrintable(heard.join(u',')));
        return;
    }
    QCOMPARE(outcome.message, QString());
    QCOMPARE(received.size(), 1);
    QCOMPARE(received.first().authenticated, authenticatedAs);
    QCOMPARE(received.first().raw, message);
    QCOMPARE(heard.contains(QStringLiteral("AUTH clear")), !authenticatedAs.isNull());
}

void SmtpTest::trustedCertificates_data()
{
    QTest::addColumn<QString>("serverCertificate"); // "authority": signed by our own authority
    QTest::addColumn<QString>("caFile");            // "authority", "server", "other" or none
    QTest::addColumn<QString>("message");           // empty: delivered
    QTest::newRow("private authority, not trusted") << "authority"
                                                    << "" << kUnverifiedCertificate;
    QTest::newRow("private authority trusted") << "authority"
                                               << "authority"
                                               << "";
    QTest::newRow("self-signed certificate trusted itself") << "self-signed"
                                                            << "server"
                                                            << "";
    QTest::newRow("self-signed, another certificate trusted")
        << "self-signed"
        << "authority"
        << "Сертификат сервера почты %1 не прошёл проверку: его не подтверждает ни файл %2 "
           "(SmtpCaFile), ни удостоверяющие центры системы, или он выдан на другое имя.";
}

// A server with a certificate of a private authority, or a self-signed one, is used once that
// certificate is trusted, and then only over TLS.
void SmtpTest::trustedCertificates()
{
    QFETCH(QString, serverCertificate);
    QFETCH(QString, caFile);
    QFETCH(QString, message);
    QTemporaryDir folder;
    test::PrivateAuthorityCertificates made;
    QString why;
    QVERIFY2(test::makePrivateAuthorityCertificates(folder.path(), made, why), qPrintable(why));
    test::SmtpServerOptions options = loginServer();
    if (serverCertificate == QLatin1String("authority")) {
        options.tlsCertificate = made.certificate;
        options.tlsKey = made.key;
    } else {
        options.selfSignedTls = true;
    }
    test::SmtpTestServer server;
    QVERIFY2(server.start(options), qPrintable(server.errorString()));
    TransferControl control;
    SmtpClient client(control, quickSettings());
    SmtpAccount account = accountOn(server);
    if (caFile == QLatin1String("authority"))
        account.caFile = made.authority;
    else if (caFile == QLatin1String("server"))
        account.caFile = server.certificatePath();
    const QByteArray mail = smallMail();

    const Outcome outcome = sendCatching(client, account, mail);

    const QStringList heard = server.commands();
    QVERIFY2(!heard.contains(QStringLiteral("AUTH clear")), qPrintable(heard.join(u',')));
    QVERIFY2(!heard.contains(QStringLiteral("MAIL clear")), qPrintable(heard.join(u',')));
    if (!message.isEmpty()) {
        QCOMPARE(outcome.stage, std::optional(Stage::Connecting));
        QCOMPARE(outcome.message, QString(message)
                                      .replace(QLatin1String("%1"), server.hostAndPort())
                                      .replace(QLatin1String("%2"), account.caFile));
        QVERIFY(server.received().isEmpty());
        return;
    }
    QCOMPARE(outcome.message, QString());
    QCOMPARE(server.received().size(), 1);
    QCOMPARE(server.received().first().raw, mail);
    QCOMPARE(server.received().first().authenticated, kUser);
    QVERIFY2(heard.contains(QStringLiteral("AUTH tls")), qPrintable(heard.join(u',')));
}

void SmtpTest::unusableCaFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content"); // null: no such file
    QTest::addColumn<QString>("message");
    QTest::newRow("missing") << "nowhere.pem" << QByteArray()
                             << "Письмо не отправлено: не прочитан файл сертификатов SmtpCaFile "
                                "из настроек установки (kvaltor.ini). Не удалось прочитать файл "
                                "%1";
    QTest::newRow("a key, no certificate")
        << "key.pem" << QByteArray("-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n")
        << "В файле %1 (SmtpCaFile) нет сертификатов в формате PEM. Письмо не отправлено.";
}

// A CA file that cannot be used is named, before any connection is made.
void SmtpTest::unusableCaFile()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    QTemporaryDir folder;
    const QString caFile = folder.filePath(name);
    if (!content.isNull())
        test::writeBytes(caFile, content);
    TransferControl control;
    SmtpClient client(control, quickSettings());
    // No server listens there: a connection tried would be told instead.
    SmtpAccount account{QStringLiteral("127.0.0.1:%1").arg(test::freeLoopbackPort()), kUser,
                        kPassword, false, caFile};

    const QString shown =
        test::errorOf([&] { client.send(account, kSender, {kRecipient}, smallMail()); });

    QVERIFY2(shown.startsWith(message.arg(caFile)), qPrintable(shown));
}

void SmtpTest::cancelEndsTheWait()
{
    test::SmtpServerOptions silent;
    silent.neverGreet = true;
    test::SmtpTestServer server;
    QVERIFY2(server.start(silent), qPrintable(server.errorString()));
    TransferControl control;
    SmtpClient client(control); // the program's own limits: only the cancel ends this
    QTimer::singleShot(300, [&control] { control.cancel(); });
    QElapsedTimer clock;
    clock.start();
    QVERIFY_THROWS_EXCEPTION(TransferCancelled,
                             client.send(accountOn(server), kSender, {kRecipient}, smallMail()));
    QVERIFY(clock.elapsed() < 5000);
}

void SmtpTest::missingAttachmentStopsBeforeConnecting()
{
    test::SmtpTestServer server;
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    QTemporaryDir folder;
    InstallationSettings settings;
    settings.smtpServer = server.hostAndPort();
    settings.orderMailbox = kRecipient;
    settings.senderMailbox = kSender;
    const MailMessage mail =
        assortmentRequestMail({}, settings, {}, folder.filePath(QStringLiteral("zakaz.html")),
                              QDateTime::currentDateTime());
    TransferControl control;
    SmtpClient client(control, quickSettings());

    const QString message = test::errorOf([&] { sendToDistributor(client, settings, mail); });

    QVERIFY2(message.startsWith(QStringLiteral("Письмо не отправлено: нет файла zakaz.html")),
             qPrintable(message));
    QVERIFY(server.received().isEmpty());
}

void SmtpTest::missingSettingsAreNamed_data()
{
    QTest::addColumn<QString>("key");
    QTest::newRow("server") << "SmtpServer";
    QTest::newRow("recipient") << "OrderMailbox";
    QTest::newRow("sender") << "SenderMailbox";
}

void SmtpTest::missingSettingsAreNamed()
{
    QFETCH(QString, key);
    InstallationSettings settings;
    settings.smtpServer = QStringLiteral("127.0.0.1:1");
    settings.orderMailbox = kRecipient;
    settings.senderMailbox = kSender;
    if (key == QLatin1String("SmtpServer"))
        settings.smtpServer.clear();
    else if (key == QLatin1String("OrderMailbox"))
        settings.orderMailbox = QStringLiteral("  ");
    else
        settings.senderMailbox.clear();
    TransferControl control;
    SmtpClient client(control, quickSettings());
    const MailMessage mail = orderMail({}, settings, QStringLiteral("/nonexistent/zakaz.html"),
                                       QDateTime::currentDateTime());

    QCOMPARE(test::errorOf([&] { sendToDistributor(client, settings, mail); }),
             QStringLiteral("В настройках установки (kvaltor.ini) не указан %1: письмо не "
                            "отправлено.")
                 .arg(key));
}

QTEST_GUILESS_MAIN(SmtpTest)
#include "tst_smtp.moc"
