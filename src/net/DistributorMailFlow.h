#pragma once

#include <QString>

namespace kv {

struct CustomerProfile;
class OrderMailWindow;
struct TransferSession;

// How a mail to the distributor ended when nothing was thrown; the user has been told each.
enum class MailOutcome
{
    Sent,                    // progress 100, "Заказ отправлен!"
    RefusedByServer,         // the server's reply shown, progress left at 50
    LeftToAlternativeSending // alternative sending: the user told how instead, progress 0
};

// The order mail as "ДА" of the question dialog runs it: the order document written to
// zakaz.html from the order grid the window shows, progress 50, then, unless the order goes by
// alternative sending, the mail with the document attached sent to the order mailbox. A server
// that could not be reached throws SmtpFailure; what the server refused once connected is shown
// and returned. Other failures (a setting missing, the document not written) throw Error,
// TransferCancelled once the session's control is cancelled.
MailOutcome sendOrder(const TransferSession& session, const CustomerProfile& profile,
                      const QString& orderTotal, const OrderMailWindow& window);

// The assortment request mail: progress 50, then, when the settings allow it, the request form
// the window shows mailed with zakaz.html as it was last written. Failures as for sendOrder.
MailOutcome sendAssortmentRequest(const TransferSession& session, const CustomerProfile& profile,
                                  const OrderMailWindow& window);

} // namespace kv
