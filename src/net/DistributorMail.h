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

// Sends mail to the distributor through the installation's mail server. Throws Error naming
// kvaltor.ini when a setting the mail needs is missing, Error when the attachment cannot be
// read (before any connection), and what SmtpClient::send throws.
void sendToDistributor(SmtpClient& client, const InstallationSettings& settings,
                       const MailMessage& mail);

} // namespace kv
