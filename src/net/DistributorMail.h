#pragma once

#include "config/Configuration.h"
#include "config/InstallationSettings.h"
#include "net/AssortmentRequest.h"
#include "net/MailMessage.h"

#include <QDateTime>
#include <QStringList>

namespace kv {

class SmtpClient;

// The order: one body line naming the customer, replies to the profile's mailboxes.
MailMessage orderMail(const CustomerProfile& profile, const InstallationSettings& settings,
                      const QString& documentPath, const QDateTime& now);

// The ten lines of an assortment request.
QStringList assortmentRequestBody(const CustomerProfile& profile, const AssortmentRequest& request);
// The request, with the order document as it was last written attached.
MailMessage assortmentRequestMail(const CustomerProfile& profile,
                                  const InstallationSettings& settings,
                                  const AssortmentRequest& request, const QString& documentPath,
                                  const QDateTime& now);

enum class DistributorMailKind
{
    Order,
    AssortmentRequest
};
// A mail that did not go, as the user is told it: a first line saying which mail in Russian,
// then the reason as it came (the server's own reply, when it gave one).
QString mailFailureText(DistributorMailKind kind, const QString& reason);

// Sends mail to the distributor through the installation's mail server. Throws Error naming
// kvaltor.ini when a setting the mail needs is missing, Error when the attachment cannot be
// read (before any connection), and what SmtpClient::send throws.
void sendToDistributor(SmtpClient& client, const InstallationSettings& settings,
                       const MailMessage& mail);

} // namespace kv
