#pragma once

#include "net/TransferPump.h"
#include "platform/Error.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

namespace kv {

class TransferControl;

// The mail server and the account the program sends with.
struct SmtpAccount
{
    QString server; // host or host:port, port 25 unless given
    QString user;   // empty: no authentication
    QString password;
    // A server that offers STARTTLS is always used encrypted, its certificate verified; one
    // that refuses or fails STARTTLS gets no mail. Off: a server that does not offer STARTTLS
    // is used in the clear. On: such a server is refused.
    bool requireTls = false;
    // Certificates (PEM) trusted besides the system's, for a server whose certificate comes
    // from a private authority or is self-signed; empty: the system's alone.
    QString caFile;
};

// A failed mail. Until the server has greeted and answered EHLO the failure is in
// connecting; after that, in sending. The message is the server's own reply when it gave
// one ("535 5.7.8 …"), otherwise our own Russian text naming the server.
class SmtpFailure : public Error
{
public:
    enum class Stage
    {
        Connecting,
        Sending
    };
    SmtpFailure(Stage stage, const QString& message);
    Stage stage() const { return m_stage; }

private:
    Stage m_stage;
};

// Sends mails over SMTP with libcurl on the UI thread (see TransferPump): AUTH LOGIN when the
// server lists LOGIN; without authentication when it lists no mechanism or none that is
// LOGIN. Never logs, keeps or shows the AUTH lines, and never sends them in the clear to a
// server that offered STARTTLS.
class SmtpClient
{
public:
    explicit SmtpClient(TransferControl& control, const TransferSettings& settings = {});
    ~SmtpClient();
    SmtpClient(const SmtpClient&) = delete;
    SmtpClient& operator=(const SmtpClient&) = delete;

    // message: the whole mail (header and body), CR LF line ends; lines starting with "." are
    // escaped on the wire. Throws SmtpFailure, Error for a bad server address or mailbox or
    // an unreadable caFile (before connecting), TransferCancelled when the control was cancelled.
    // Ends with QUIT and a closed connection.
    void send(const SmtpAccount& account, const QString& from, const QStringList& recipients,
              const QByteArray& message);

private:
    TransferPump m_pump;
};

} // namespace kv
