#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace kv {

// One mail as the program sends it: a text part in Windows-1251 and one attached file.
struct MailMessage
{
    QDateTime date;
    QString subject;
    QString from;          // one mailbox: "addr" or "Name <addr>"
    QString to;            // an address list, commas between the addresses
    QString replyTo;       // an address list; entries without "@" are left out
    QStringList bodyLines; // a line may hold line breaks of its own
    QString attachmentPath;
    QString attachmentName;
};

// The addresses of an address list ("a@x, Name <b@y>"): split at the commas outside quotes
// and angle brackets, blank entries dropped.
QStringList splitAddressList(const QString& list);
// The bare address of a mailbox: "b@y" of "Name <b@y>".
QString bareAddress(const QString& mailbox);

// The attached file's bytes. Throws Error naming the file when it is missing or unreadable.
QByteArray readAttachment(const QString& path, const QString& name);

// The mail as MIME bytes (multipart/mixed), CR LF throughout, ready for the SMTP DATA
// command. The header values that are not ASCII go as RFC 2047 words; the text part is
// 8-bit Windows-1251, or quoted-printable when a line would be longer than SMTP allows;
// the attachment is base64. boundary must not occur in the content (a random one does not).
QByteArray composeMail(const MailMessage& mail, const QByteArray& attachment,
                       const QByteArray& boundary);
// A fresh random boundary.
QByteArray randomBoundary();

} // namespace kv
