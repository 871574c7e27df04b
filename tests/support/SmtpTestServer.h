#pragma once

// A real SMTP server on loopback for the mail tests: demo/mail_server.py (aiosmtpd) run by the
// system python, the same server the demo distributor runs. It keeps every message it accepts,
// and can refuse chosen addresses, stay silent or offer STARTTLS. Use:
//
//     SmtpServerOptions options;
//     options.auth = QStringLiteral("login");
//     options.user = QStringLiteral("shop");
//     options.password = QStringLiteral("secret");
//     SmtpTestServer server;
//     QVERIFY2(server.start(options), qPrintable(server.errorString()));
//     client.send(server.hostAndPort(), ...);
//     const QJsonObject mail = parseMail(server.received().first().emlPath);
//
// Authentication modes:
//   "none"   EHLO lists no AUTH; mail is accepted without it
//   "login"  EHLO lists AUTH LOGIN PLAIN; MAIL is refused ("530 5.7.0 Authentication
//            required") until the client logs in; a wrong password gets
//            "535 5.7.8 Authentication credentials invalid"
//   "plain"  EHLO lists AUTH PLAIN only; mail is accepted without authentication too
// A rejected sender gets "553 5.7.1 <ADDR>: Sender address rejected", a rejected recipient
// "550 5.1.1 <ADDR>: Recipient address rejected". commands() tells what the client said, and
// whether in the clear or over TLS.

#include "HttpTestServer.h"

#include <QByteArray>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>

namespace kv::test {

struct SmtpServerOptions
{
    QString auth = QStringLiteral("none"); // "login", "none", "plain"
    QString user, password;
    QStringList rejectRecipients, rejectSenders;
    bool neverGreet = false; // connections are accepted and never get a byte
    bool heloOnly = false;   // EHLO gets "502 5.5.2 Error: command not recognized"
    // STARTTLS with a fresh self-signed certificate for 127.0.0.1 (see certificatePath()).
    bool selfSignedTls = false;
    // STARTTLS offered, then answered "454 4.7.0 TLS not available due to temporary reason".
    bool refuseStartTls = false;
    // STARTTLS with this certificate (PEM) and key instead of the self-signed one.
    QString tlsCertificate, tlsKey;
};

// One message the server accepted.
struct ReceivedMail
{
    QString emlPath;       // the message file, NNNN.eml
    QByteArray raw;        // its bytes: DATA after dot-unstuffing, CR LF line ends as sent
    QString mailFrom;      // the address of MAIL FROM
    QStringList rcptTos;   // the accepted addresses of RCPT TO, in order
    QString authenticated; // the user the client logged in as; null when it did not
};

class SmtpTestServer
{
public:
    SmtpTestServer() = default;
    ~SmtpTestServer() { stop(); }
    SmtpTestServer(const SmtpTestServer&) = delete;
    SmtpTestServer& operator=(const SmtpTestServer&) = delete;

    // False, with errorString(), when the server does not come up within 10 s. Every start
    // begins with no messages received.
    bool start(const SmtpServerOptions& options = {})
    {
        stop();
        m_error.clear();
        if (!m_dir.isValid())
            return fail(QStringLiteral("no temporary folder"));
        m_folder = m_dir.filePath(QStringLiteral("mail"));
        QDir(m_folder).removeRecursively();
        QStringList arguments{QStringLiteral(KVALTOR_SOURCE_DIR "/demo/mail_server.py"),
                              QStringLiteral("--port"),
                              QStringLiteral("0"),
                              QStringLiteral("--folder"),
                              m_folder,
                              QStringLiteral("--auth"),
                              options.auth,
                              QStringLiteral("--watch-stdin"),
                              QStringLiteral("--command-log"),
                              commandLogPath()};
        QFile::remove(commandLogPath());
        if (!options.user.isNull())
            arguments << QStringLiteral("--user") << options.user;
        if (!options.password.isNull())
            arguments << QStringLiteral("--password") << options.password;
        for (const QString& address : options.rejectRecipients)
            arguments << QStringLiteral("--reject-recipient") << address;
        for (const QString& address : options.rejectSenders)
            arguments << QStringLiteral("--reject-sender") << address;
        if (options.neverGreet)
            arguments << QStringLiteral("--never-greet");
        if (options.heloOnly)
            arguments << QStringLiteral("--helo-only");
        if (!options.tlsCertificate.isEmpty()) {
            arguments << QStringLiteral("--tls-cert") << options.tlsCertificate
                      << QStringLiteral("--tls-key") << options.tlsKey;
        } else if (options.selfSignedTls || options.refuseStartTls) {
            if (!makeCertificate())
                return false;
            arguments << QStringLiteral("--tls-cert") << certificatePath()
                      << QStringLiteral("--tls-key") << keyPath();
        }
        if (options.refuseStartTls)
            arguments << QStringLiteral("--refuse-starttls");

        QString why;
        m_port = startPeerScript(m_process, arguments, why);
        return m_port != 0 || fail(why);
    }

    QString errorString() const { return m_error; }
    quint16 port() const { return m_port; }
    // "127.0.0.1:port", as the client names the server in its messages.
    QString hostAndPort() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    // The self-signed certificate (PEM) of selfSignedTls, for a client that is to trust it.
    QString certificatePath() const { return m_dir.filePath(QStringLiteral("cert.pem")); }

    // The commands received since start(), each as its verb and "clear" or "tls" ("AUTH
    // clear"), in order; never the credentials.
    QStringList commands() const
    {
        QFile log(commandLogPath());
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromLatin1(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // Every message accepted since start(), in arrival order.
    QList<ReceivedMail> received() const
    {
        // The server writes NNNN.eml before NNNN.json, so a listed message is complete.
        QList<std::pair<int, QString>> numbered;
        const QDir folder(m_folder);
        for (const QFileInfo& entry : folder.entryInfoList({QStringLiteral("*.json")}, QDir::Files))
            numbered.append({entry.completeBaseName().toInt(), entry.completeBaseName()});
        std::sort(numbered.begin(), numbered.end());

        QList<ReceivedMail> mails;
        for (const auto& [number, name] : numbered) {
            QFile record(folder.filePath(name + QStringLiteral(".json")));
            QFile eml(folder.filePath(name + QStringLiteral(".eml")));
            if (!record.open(QIODevice::ReadOnly) || !eml.open(QIODevice::ReadOnly))
                continue;
            const QJsonObject entry = QJsonDocument::fromJson(record.readAll()).object();
            ReceivedMail mail;
            mail.emlPath = eml.fileName();
            mail.raw = eml.readAll();
            mail.mailFrom = entry.value(QStringLiteral("mail_from")).toString();
            for (const QJsonValue& address : entry.value(QStringLiteral("rcpt_tos")).toArray())
                mail.rcptTos << address.toString();
            const QJsonValue user = entry.value(QStringLiteral("authenticated"));
            if (user.isString())
                mail.authenticated = user.toString();
            mails.append(mail);
        }
        return mails;
    }

    void stop()
    {
        stopPeerScript(m_process);
        m_port = 0;
    }

private:
    QString commandLogPath() const { return m_dir.filePath(QStringLiteral("commands.log")); }
    QString keyPath() const { return m_dir.filePath(QStringLiteral("key.pem")); }

    bool makeCertificate()
    {
        if (QFileInfo::exists(certificatePath()) && QFileInfo::exists(keyPath()))
            return true;
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                       QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                       QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                       QStringLiteral("-keyout"), keyPath(), QStringLiteral("-out"),
                       certificatePath(), QStringLiteral("-days"), QStringLiteral("2"),
                       QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                       QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")});
        if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit ||
            openssl.exitCode() != 0) {
            const QString why = QString::fromUtf8(openssl.readAllStandardError());
            QFile::remove(certificatePath());
            QFile::remove(keyPath());
            return fail(QStringLiteral("openssl made no certificate: ") +
                        (why.isEmpty() ? openssl.errorString() : why));
        }
        return true;
    }

    bool fail(const QString& why)
    {
        m_error = QStringLiteral("SMTP test server did not start: ") + why;
        m_process.kill();
        m_process.waitForFinished(5000);
        m_port = 0;
        return false;
    }

    QTemporaryDir m_dir;
    QString m_folder;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_error;
};

// The message as Python's email package reads it (tests/tools/read_mail.py describes the
// fields). Empty, with a warning, when the tool fails.
inline QJsonObject parseMail(const QString& emlPath)
{
    QProcess reader;
    reader.start(QStringLiteral(KVALTOR_SYSTEM_PYTHON),
                 {QStringLiteral(KVALTOR_SOURCE_DIR "/tests/tools/read_mail.py"), emlPath});
    if (!reader.waitForFinished(30000) || reader.exitStatus() != QProcess::NormalExit ||
        reader.exitCode() != 0) {
        qWarning().noquote() << "read_mail.py failed on" << emlPath << ":"
                             << QString::fromUtf8(reader.readAllStandardError())
                             << reader.errorString();
        return {};
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(reader.readAllStandardOutput(), &error);
    if (error.error != QJsonParseError::NoError)
        qWarning().noquote() << "read_mail.py printed no JSON:" << error.errorString();
    return document.object();
}

// The first value of a header of parseMail's answer, decoded ("headers") or as on the wire
// ("raw_headers"); empty when there is none.
inline QString mailHeader(const QJsonObject& mail, const QString& name,
                          const QString& list = QStringLiteral("headers"))
{
    for (const QJsonValue& field : mail.value(list).toArray()) {
        const QJsonArray pair = field.toArray();
        if (pair.at(0).toString().compare(name, Qt::CaseInsensitive) == 0)
            return pair.at(1).toString();
    }
    return {};
}

// The decoded bytes of a part of parseMail's answer.
inline QByteArray mailPayload(const QJsonObject& part)
{
    return QByteArray::fromBase64(
        part.value(QStringLiteral("payload_base64")).toString().toLatin1());
}

} // namespace kv::test
