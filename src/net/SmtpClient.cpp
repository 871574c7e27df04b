#include "net/SmtpClient.h"

#include "config/InstallationSettings.h"
#include "net/CurlLibrary.h"
#include "net/MailMessage.h"
#include "platform/TextCodec.h"

#include <QDir>
#include <QSysInfo>
#include <QUrl>

#include <cctype>
#include <cstring>
#include <memory>

namespace kv {
namespace {

constexpr int kSmtpPort = 25;
// The server's reply is shown to the user: kept short and printable.
constexpr qsizetype kMaxReplyLine = 200;
constexpr qsizetype kMaxReplyLines = 8;
// A bundle of every public authority is about 200 kB.
constexpr qint64 kMaxCaFileBytes = 4 << 20;

struct EasyDeleter
{
    void operator()(CURL* easy) const { curlLibrary().easyCleanup(easy); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

struct ListDeleter
{
    void operator()(curl_slist* list) const { curlLibrary().slistFreeAll(list); }
};
using StringList = std::unique_ptr<curl_slist, ListDeleter>;

// Commands of the opening: until another goes out, a failure is one of connecting.
bool isOpeningCommand(QByteArrayView verb)
{
    return verb == "EHLO" || verb == "HELO" || verb == "STARTTLS";
}

QByteArrayView firstWord(QByteArrayView line)
{
    qsizetype end = 0;
    while (end < line.size() && line.at(end) != ' ' && line.at(end) != '\r' && line.at(end) != '\n')
        ++end;
    return line.first(end);
}

QString printable(QByteArrayView line)
{
    QByteArrayView text = line;
    while (text.endsWith('\n') || text.endsWith('\r'))
        text.chop(1);
    QString shown = QString::fromUtf8(text.first(std::min(text.size(), kMaxReplyLine)));
    for (QChar& c : shown) {
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char('?');
    }
    return shown;
}

// What one attempt learnt from the conversation, through curl's debug callback. Only the
// server's replies are kept; of our own lines only the command word is looked at, and never
// while the AUTH exchange runs, whose lines are the credentials.
struct Conversation
{
    const QByteArray* message = nullptr;
    qsizetype uploaded = 0;

    bool heardServer = false;
    bool pastOpening = false;
    bool sentAuth = false;
    bool inAuthExchange = false;
    QByteArray lastCommand;    // the verb of our latest command
    bool ehloAnswered = false; // EHLO in the clear got its reply, accepting or refusing
    bool offeredStartTls = false;
    bool sentStartTls = false;
    QStringList reply;        // the reply being received, line by line
    QStringList failureReply; // the latest reply with a 4xx or 5xx code

    // The server has answered EHLO without offering STARTTLS, and none was tried: the case in
    // which a mail may go in the clear.
    bool startTlsNotOffered() const { return ehloAnswered && !offeredStartTls && !sentStartTls; }

    void serverLine(QByteArrayView line)
    {
        heardServer = true;
        if (reply.size() < kMaxReplyLines)
            reply.append(printable(line));
        const bool inClear = !sentStartTls;
        if (lastCommand == "EHLO" && inClear && line.size() > 4 &&
            line.sliced(4).trimmed().compare("STARTTLS", Qt::CaseInsensitive) == 0)
            offeredStartTls = true;
        const bool last = line.size() < 4 || line.at(3) != '-';
        if (!last)
            return;
        if (lastCommand == "EHLO" && inClear)
            ehloAnswered = true;
        const char kind = line.isEmpty() ? '\0' : line.at(0);
        if (kind == '4' || kind == '5')
            failureReply = reply;
        if (!line.startsWith("334"))
            inAuthExchange = false;
        reply.clear();
    }

    void clientLine(QByteArrayView line)
    {
        if (inAuthExchange)
            return;
        const QByteArrayView verb = firstWord(line);
        lastCommand = verb.toByteArray();
        if (verb == "AUTH") {
            sentAuth = true;
            inAuthExchange = true;
        }
        if (verb == "STARTTLS")
            sentStartTls = true;
        if (!isOpeningCommand(verb))
            pastOpening = true;
    }
};

int onDebug(CURL*, curl_infotype type, char* data, size_t size, void* user)
{
    auto* conversation = static_cast<Conversation*>(user);
    const QByteArrayView line(data, qsizetype(size));
    if (type == CURLINFO_HEADER_IN)
        conversation->serverLine(line);
    else if (type == CURLINFO_HEADER_OUT)
        conversation->clientLine(line);
    return 0;
}

size_t onRead(char* buffer, size_t size, size_t count, void* user)
{
    auto* conversation = static_cast<Conversation*>(user);
    const qsizetype left = conversation->message->size() - conversation->uploaded;
    const size_t length = std::min(size * count, size_t(left));
    std::memcpy(buffer, conversation->message->constData() + conversation->uploaded, length);
    conversation->uploaded += qsizetype(length);
    return length;
}

// The name the client gives in EHLO: this computer's, if it makes a valid domain.
QByteArray ehloName()
{
    const QByteArray name = QSysInfo::machineHostName().toLatin1();
    bool valid = !name.isEmpty() && name.size() <= 253;
    for (const char c : name)
        valid = valid && (std::isalnum(uchar(c)) || c == '-' || c == '.');
    return valid ? name : QByteArrayLiteral("localhost");
}

// "<addr>" for MAIL FROM and RCPT TO. Throws Error for what no server would take.
QByteArray envelopeAddress(const QString& mailbox, const QString& role)
{
    const QString address = bareAddress(mailbox);
    bool valid = address.contains(QLatin1Char('@'));
    for (const QChar c : address)
        valid = valid && !c.isSpace() && c.category() != QChar::Other_Control &&
                c != QLatin1Char('<') && c != QLatin1Char('>');
    if (!valid)
        throw Error(QStringLiteral("Неверный адрес %1: «%2».").arg(role, mailbox.trimmed()));
    return '<' + address.toUtf8() + '>';
}

bool isTlsFailure(CURLcode code)
{
    return code == CURLE_SSL_CONNECT_ERROR || code == CURLE_SSL_CERTPROBLEM ||
           code == CURLE_SSL_CIPHER || code == CURLE_SSL_CACERT_BADFILE;
}

QString noCertificatesText(const QString& caFile)
{
    return QStringLiteral("В файле %1 (SmtpCaFile) нет сертификатов в формате PEM. Письмо не "
                          "отправлено.")
        .arg(QDir::toNativeSeparators(caFile));
}

// The certificates of caFile, read through the program's file reader so that a missing or
// unreadable file is named before any connection is made.
QByteArray readCaFile(const QString& caFile)
{
    QByteArray certificates;
    try {
        certificates = readFileBytes(caFile, kMaxCaFileBytes);
    } catch (const Error& error) {
        throw Error(QStringLiteral("Письмо не отправлено: не прочитан файл сертификатов "
                                   "SmtpCaFile из настроек установки (%1). %2")
                        .arg(QString::fromLatin1(kInstallationFile), error.message()));
    }
    if (!certificates.contains("-----BEGIN CERTIFICATE-----"))
        throw Error(noCertificatesText(caFile));
    return certificates;
}

// How one attempt at the mail ended.
struct Attempt
{
    CURLcode code = CURLE_OK;
    Conversation conversation;
    bool connected = false;
    QString networkText; // our text for a failure of the network itself
};

SmtpFailure failureOf(const Attempt& attempt, const QString& server, const SmtpAccount& account,
                      const TransferSettings& settings)
{
    const Conversation& conversation = attempt.conversation;
    const auto stage =
        conversation.pastOpening ? SmtpFailure::Stage::Sending : SmtpFailure::Stage::Connecting;
    if (account.requireTls && conversation.startTlsNotOffered())
        return {stage, QStringLiteral("Сервер почты %1 не предлагает защищённого соединения "
                                      "(STARTTLS), а настройки установки требуют его.")
                           .arg(server)};
    if (conversation.sentStartTls && attempt.code == CURLE_USE_SSL_FAILED) {
        const QString reply = conversation.failureReply.isEmpty()
                                  ? QStringLiteral("без ответа")
                                  : conversation.failureReply.join(QLatin1Char('\n'));
        return {stage, QStringLiteral("Сервер почты %1 предложил защищённое соединение "
                                      "(STARTTLS), но не установил его: %2\nИмя и пароль без "
                                      "шифрования не передавались.")
                           .arg(server, reply)};
    }
    if (!conversation.failureReply.isEmpty())
        return {stage, conversation.failureReply.join(QLatin1Char('\n'))};
    switch (attempt.code) {
    case CURLE_OPERATION_TIMEDOUT:
        if (!attempt.connected)
            return {stage, attempt.networkText};
        // Connected, then silent before the greeting or a reply to EHLO: the connect phase's
        // limit ended it.
        if (stage == SmtpFailure::Stage::Connecting)
            return {
                stage,
                QStringLiteral("Сервер почты %1 принял подключение, но перестал отвечать: ответа "
                               "не было %2 с.")
                    .arg(server)
                    .arg(std::chrono::ceil<std::chrono::seconds>(settings.connectTimeout).count())};
        return {stage, QStringLiteral("Сервер почты %1 перестал отвечать: ответа не было %2 с.")
                           .arg(server)
                           .arg(settings.stallTimeout.count())};
    case CURLE_PEER_FAILED_VERIFICATION:
        if (account.caFile.isEmpty())
            return {stage, QStringLiteral("Сертификат сервера почты %1 не прошёл проверку: его "
                                          "не подтверждает ни один удостоверяющий центр "
                                          "системы, или он выдан на другое имя. Если у сервера "
                                          "сертификат собственного удостоверяющего центра, "
                                          "укажите файл этого центра в SmtpCaFile (%2).")
                               .arg(server, QString::fromLatin1(kInstallationFile))};
        return {stage, QStringLiteral("Сертификат сервера почты %1 не прошёл проверку: его не "
                                      "подтверждает ни файл %2 (SmtpCaFile), ни удостоверяющие "
                                      "центры системы, или он выдан на другое имя.")
                           .arg(server, QDir::toNativeSeparators(account.caFile))};
    case CURLE_LOGIN_DENIED:
        return {stage, QStringLiteral("Сервер почты %1 не принимает вход по имени и паролю "
                                      "(LOGIN).")
                           .arg(server)};
    case CURLE_SSL_CACERT_BADFILE:
        if (!account.caFile.isEmpty())
            return {stage, noCertificatesText(account.caFile)};
        // The system's own authorities could not be read: a failed secure connection.
        [[fallthrough]];
    default:
        if (isTlsFailure(attempt.code))
            return {stage, QStringLiteral("Не удалось установить защищённое соединение с "
                                          "сервером почты %1: его сертификат не прошёл "
                                          "проверку или соединение не согласовано.")
                               .arg(server)};
        return {stage, attempt.networkText};
    }
}

} // namespace

SmtpFailure::SmtpFailure(Stage stage, const QString& message) : Error(message), m_stage(stage) {}

SmtpClient::SmtpClient(TransferControl& control, const TransferSettings& settings)
    : m_pump(control, settings)
{
}

SmtpClient::~SmtpClient() = default;

void SmtpClient::send(const SmtpAccount& account, const QString& from,
                      const QStringList& recipients, const QByteArray& message)
{
    const HostAndPort server = splitHostAndPort(account.server, kSmtpPort);
    if (server.host.isEmpty())
        throw Error(QStringLiteral("Не указан сервер почты."));
    const QString peerName = TransferPump::peerName(server.host, server.port);
    const QByteArray sender = envelopeAddress(from, QStringLiteral("отправителя"));
    StringList recipientList;
    for (const QString& recipient : recipients) {
        const QByteArray address = envelopeAddress(recipient, QStringLiteral("получателя"));
        curl_slist* longer = curlLibrary().slistAppend(recipientList.get(), address.constData());
        if (!longer)
            throw Error(QStringLiteral("Недостаточно памяти для отправки письма."));
        recipientList.release();
        recipientList.reset(longer);
    }
    if (!recipientList)
        throw Error(QStringLiteral("Не указан получатель письма."));

    QUrl url;
    url.setScheme(QStringLiteral("smtp"));
    url.setHost(server.host);
    url.setPort(server.port);
    // curl says the URL's path in EHLO.
    url.setPath(QLatin1Char('/') + QString::fromLatin1(ehloName()));
    const QByteArray encodedUrl = url.toEncoded();
    QByteArray trusted = account.caFile.isEmpty() ? QByteArray() : readCaFile(account.caFile);
    curl_blob trustedBlob{trusted.data(), size_t(trusted.size()), CURL_BLOB_NOCOPY};

    const auto attempt = [&](bool withCredentials, long useSsl) {
        Attempt result;
        result.conversation.message = &message;
        const EasyHandle handle(curlLibrary().easyInit());
        if (!handle)
            throw Error(QStringLiteral("Недостаточно памяти для отправки письма."));
        CURL* easy = handle.get();
        setOption<CURLOPT_URL>(easy, encodedUrl.constData());
        setOption<CURLOPT_PROTOCOLS_STR>(easy, "smtp");
        setOption<CURLOPT_PROXY>(easy, "");
        setOption<CURLOPT_USE_SSL>(easy, useSsl);
        setOption<CURLOPT_SSL_VERIFYPEER>(easy, 1L);
        setOption<CURLOPT_SSL_VERIFYHOST>(easy, 2L);
        // In place of the bundle file; the system's authorities stay trusted through the CA
        // folder that Debian's libcurl is built with (/etc/ssl/certs).
        if (!trusted.isEmpty())
            setOption<CURLOPT_CAINFO_BLOB>(easy, &trustedBlob);
        setOption<CURLOPT_SERVER_RESPONSE_TIMEOUT>(easy,
                                                   long(m_pump.settings().stallTimeout.count()));
        // One connection per mail, ended with QUIT.
        setOption<CURLOPT_FORBID_REUSE>(easy, 1L);
        setOption<CURLOPT_MAIL_FROM>(easy, sender.constData());
        setOption<CURLOPT_MAIL_RCPT>(easy, recipientList.get());
        setOption<CURLOPT_UPLOAD>(easy, 1L);
        setOption<CURLOPT_INFILESIZE_LARGE>(easy, curl_off_t(message.size()));
        setOption<CURLOPT_READFUNCTION>(easy, &onRead);
        setOption<CURLOPT_READDATA>(easy, &result.conversation);
        setOption<CURLOPT_VERBOSE>(easy, 1L);
        setOption<CURLOPT_DEBUGFUNCTION>(easy, &onDebug);
        setOption<CURLOPT_DEBUGDATA>(easy, &result.conversation);
        if (withCredentials) {
            const QByteArray user = account.user.toUtf8();
            QByteArray password = account.password.toUtf8();
            setOption<CURLOPT_USERNAME>(easy, user.constData());
            setOption<CURLOPT_PASSWORD>(easy, password.constData());
            setOption<CURLOPT_LOGIN_OPTIONS>(easy, "AUTH=LOGIN");
            password.fill('\0');
        }
        result.code = m_pump.run(easy);
        curl_off_t connectTime = 0;
        getInfo<CURLINFO_CONNECT_TIME_T>(easy, &connectTime);
        result.connected = connectTime > 0 || result.conversation.heardServer;
        if (result.code != CURLE_OK)
            result.networkText = m_pump.failureText(easy, result.code, {peerName, {}});
        return result;
    };

    const bool withCredentials = !account.user.isEmpty();
    // TLS is asked for first: curl's "try" would go on in the clear, AUTH included, after a
    // server offered STARTTLS and then refused it. Only a server that never offered it, after
    // an EHLO reply it gave in the clear and before anything else went out, is asked again
    // without TLS (and with HELO, should it not know EHLO).
    long useSsl = CURLUSESSL_ALL;
    Attempt outcome = attempt(withCredentials, useSsl);
    if (!account.requireTls && outcome.conversation.startTlsNotOffered() &&
        (outcome.code == CURLE_USE_SSL_FAILED || outcome.code == CURLE_REMOTE_ACCESS_DENIED)) {
        useSsl = CURLUSESSL_NONE;
        outcome = attempt(withCredentials, useSsl);
    }
    // curl refuses before MAIL when the server offers mechanisms but not LOGIN: nothing of the
    // mail has gone out, and such a server takes mail without authentication.
    if (outcome.code == CURLE_LOGIN_DENIED && withCredentials && !outcome.conversation.sentAuth &&
        outcome.conversation.failureReply.isEmpty())
        outcome = attempt(false, useSsl);
    if (outcome.code != CURLE_OK)
        throw failureOf(outcome, peerName, account, m_pump.settings());
}

} // namespace kv
