/*
 * Builds the two mails that go to the distributor, the order and the assortment request, and sends
 * either through the installation's mail server. Each builder starts from one common envelope and
 * adds its own subject and body; sending is a separate step that takes the finished mail. The
 * settings are used twice, for the addresses when the mail is built and for the server account
 * when it is sent, so both steps need the same InstallationSettings. Nothing here keeps state
 * between calls.
 */
#include "net/DistributorMail.h"

#include "net/SmtpClient.h"
#include "platform/Error.h"

namespace kv {
namespace {

const QString kAttachmentName = QStringLiteral("zakaz.html");

// The part common to both mails. The attachment is only named here by path; the file is read when
// the mail is sent, so it must still exist then. The recipient sees kAttachmentName whatever the
// file on disk is called.
MailMessage mailToDistributor(const InstallationSettings& settings, const QString& subject,
                              const QString& documentPath, const QDateTime& now)
{
    MailMessage mail;
    mail.date = now;
    mail.subject = subject;
    mail.from = settings.senderMailbox;
    mail.to = settings.orderMailbox;
    mail.attachmentPath = documentPath;
    mail.attachmentName = kAttachmentName;
    return mail;
}

// A value of blanks alone counts as missing. The key is passed as it is spelled in the settings
// file, so the message tells the user which entry to fill in.
void requireSetting(const QString& value, const char* key)
{
    if (value.trimmed().isEmpty())
        throw Error(QStringLiteral("В настройках установки (%1) не указан %2: письмо не "
                                   "отправлено.")
                        .arg(QString::fromLatin1(kInstallationFile), QString::fromLatin1(key)));
}

} // namespace

MailMessage orderMail(const CustomerProfile& profile, const InstallationSettings& settings,
                      const QString& documentPath, const QDateTime& now)
{
    MailMessage mail = mailToDistributor(settings, QStringLiteral("ZAKAZ"), documentPath, now);
    mail.replyTo = profile.email;
    mail.bodyLines = {QStringLiteral("ЗАКАЗ ОТ ") + profile.org};
    return mail;
}

// The first line names the customer from the saved profile, the second the organisation typed into
// the form, so the two may differ. Empty fields still give their labelled line, which keeps the
// count at ten. The note may hold "\n", so the last entry can cover several lines of text.
QStringList assortmentRequestBody(const CustomerProfile& profile, const AssortmentRequest& request)
{
    return {
        QStringLiteral("ЗАЯВКА ОТ ") + profile.org + QStringLiteral(" | ") + profile.region,
        QStringLiteral("Организация: ") + request.organisation,
        QStringLiteral("E-mail: ") + request.mailbox,
        QStringLiteral("Город: ") + request.city,
        QStringLiteral("Наименование: ") + request.goodsName,
        QStringLiteral("Партномер: ") + request.partNumber,
        QStringLiteral("Производитель: ") + request.maker,
        QStringLiteral("Планируемая периодичность закупок: ") + request.frequency,
        QStringLiteral("Планируемый объем за период (шт): ") + request.volume,
        QStringLiteral("Примечание: ") + request.note,
    };
}

MailMessage assortmentRequestMail(const CustomerProfile& profile,
                                  const InstallationSettings& settings,
                                  const AssortmentRequest& request, const QString& documentPath,
                                  const QDateTime& now)
{
    MailMessage mail =
        mailToDistributor(settings, QStringLiteral("ZAYAVKA ASSORTIMENTA"), documentPath, now);
    mail.bodyLines = assortmentRequestBody(profile, request);
    return mail;
}

// For an order refused with "550 No such user" the result is "Заказ не отправлен.", a line break,
// then "550 No such user".
QString mailFailureText(DistributorMailKind kind, const QString& reason)
{
    const QString heading = kind == DistributorMailKind::Order
                                ? QStringLiteral("Заказ не отправлен.")
                                : QStringLiteral("Заявка не отправлена.");
    return heading + QLatin1Char('\n') + reason;
}

void sendToDistributor(SmtpClient& client, const InstallationSettings& settings,
                       const MailMessage& mail)
{
    // The user name and password are not required here, only the server and the two mailboxes.
    requireSetting(settings.smtpServer, "SmtpServer");
    requireSetting(settings.orderMailbox, "OrderMailbox");
    requireSetting(settings.senderMailbox, "SenderMailbox");
    // Read before connecting: a missing file stops the mail before any of it goes out.
    const QByteArray attachment = readAttachment(mail.attachmentPath, mail.attachmentName);
    const QByteArray message = composeMail(mail, attachment, randomBoundary());
    SmtpAccount account;
    account.server = settings.smtpServer;
    account.user = settings.smtpUser;
    account.password = settings.smtpPassword;
    account.requireTls = settings.smtpRequireTls;
    account.caFile = settings.smtpCaFile;
    // The order mailbox may list several addresses; they are split here into separate recipients.
    client.send(account, mail.from, splitAddressList(mail.to), message);
}

} // namespace kv
