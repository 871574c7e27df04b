/*
 * Runs the sending of an order or an assortment request from the window's contents to the outcome
 * the user is told. Each public function first decides whether the mail may go by SMTP at all; if
 * not, it explains the other way and returns without connecting. Otherwise it reads the settings,
 * builds the mail and passes it to one shared helper, which sends it and turns the result into
 * progress, a message and a MailOutcome. The two are linked by the order document on disk:
 * sendOrder writes it, and sendAssortmentRequest attaches what it finds there.
 */
#include "net/DistributorMailFlow.h"

#include "config/ConnectionSettings.h"
#include "config/InstallationSettings.h"
#include "net/DistributorMail.h"
#include "net/OrderMailWindow.h"
#include "net/SmtpClient.h"
#include "net/TransferFlow.h"
#include "order/OrderDocument.h"
#include "platform/TextCodec.h"

#include <QDateTime>
#include <QDir>

namespace kv {
namespace {

QString orderDocumentPath(const QString& dataDir)
{
    return QDir(dataDir).filePath(QString::fromLatin1(kOrderDocumentFile));
}

// Only SmtpFailure is caught: a missing setting, an unreadable attachment or a cancelled transfer
// passes through to the caller, with progress left at 50.
MailOutcome mailToDistributor(const TransferSession& session, const InstallationSettings& settings,
                              const MailMessage& mail, DistributorMailKind kind)
{
    SmtpClient client(session.control);
    try {
        sendToDistributor(client, settings, mail);
    } catch (const SmtpFailure& failure) {
        // A server that could not be reached goes to the default handler; what the server
        // refused once connected is told here; both as the failure of this mail.
        const QString text = mailFailureText(kind, failure.message());
        // Thrown anew with the same stage, so the handler can still tell a failed connection,
        // while the text now says which mail it was.
        if (failure.stage() == SmtpFailure::Stage::Connecting)
            throw SmtpFailure(failure.stage(), text);
        session.progress.showFailure(text);
        return MailOutcome::RefusedByServer;
    }
    session.progress.setProgress(100);
    session.progress.showMessage(QStringLiteral("Заказ отправлен!"));
    return MailOutcome::Sent;
}

} // namespace

MailOutcome sendOrder(const TransferSession& session, const CustomerProfile& profile,
                      const QString& orderTotal, const OrderMailWindow& window)
{
    const ShownOrderGrid grid = window.shownOrderGrid();
    // The values are matched by position, so their order must follow OrderDocumentSource.
    OrderDocumentSource source{
        grid.cells, grid.columnWidths,           grid.rowHeight, profile.org, profile.region,
        orderTotal, QDateTime::currentDateTime()};
    QStringList document;
    BuildOrderHtml(source, document);
    const QString documentPath = orderDocumentPath(session.dataDir);
    // Written before the sending route is chosen, so the document is on disk for alternative
    // sending as well, and before orderMail's attachment is read.
    writeLinesCp1251(documentPath, document);
    session.progress.setProgress(50);

    if (orderGoesByAlternativeSending(session.dataDir)) {
        session.progress.showMessage(
            QStringLiteral("Работа через ПРОКСИ! Для отправки заказа ВЫГРУЗИТЕ его и "
                           "отправьте на E-Mail: ") +
            readInstallationSetting(session.dataDir, "OrderMailbox") +
            QStringLiteral(" в теме письма ОБЯЗАТЕЛЬНО укажите \"ZAKAZ от "
                           "название_вашей_организации\""));
        session.progress.setProgress(0);
        return MailOutcome::LeftToAlternativeSending;
    }
    // Read only past the alternative branch, so that branch ends without the mail account's
    // settings.
    const InstallationSettings settings =
        readInstallationSettings(session.dataDir, session.secrets);
    return mailToDistributor(
        session, settings, orderMail(profile, settings, documentPath, QDateTime::currentDateTime()),
        DistributorMailKind::Order);
}

MailOutcome sendAssortmentRequest(const TransferSession& session, const CustomerProfile& profile,
                                  const OrderMailWindow& window)
{
    session.progress.setProgress(50);
    // Asked before the form is read or the mail is built; a refusal takes progress from 50 back to
    // 0.
    if (!assortmentRequestMayBeMailed(session.dataDir)) {
        session.progress.setProgress(0);
        session.progress.showMessage(
            QStringLiteral("Работа через ПРОКСИ! Отправка заявки не поддерживается! Вы "
                           "можете сделать это через Web-форму на нашем сайте!"));
        return MailOutcome::LeftToAlternativeSending;
    }
    const InstallationSettings settings =
        readInstallationSettings(session.dataDir, session.secrets);
    // The document is not rebuilt here. If it was never written, reading the attachment throws
    // before any connection is made.
    const MailMessage mail =
        assortmentRequestMail(profile, settings, window.assortmentRequest(),
                              orderDocumentPath(session.dataDir), QDateTime::currentDateTime());
    return mailToDistributor(session, settings, mail, DistributorMailKind::AssortmentRequest);
}

} // namespace kv
