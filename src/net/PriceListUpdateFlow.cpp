/*
 * Runs one price-list update from start to end: settings are read, files downloaded, the catalogue
 * closed around the install, and the results shown. Settings come first, so a bad one throws
 * before the progress display or the window is touched. The status line is tied to an inner block,
 * and leaving that block by return or by exception hides it.
 */
#include "net/PriceListUpdateFlow.h"

#include "config/ConnectionSettings.h"
#include "config/InstallationSettings.h"
#include "net/HttpClient.h"
#include "net/PriceListUpdate.h"
#include "net/PriceListWindow.h"
#include "net/TransferFlow.h"
#include "platform/Error.h"

#include <QScopeGuard>

#include <optional>

namespace kv {
namespace {

QString updateServer(const QString& dataDir)
{
    const QString server = readInstallationSetting(dataDir, "UpdateServer");
    // A value made only of blanks counts as missing.
    if (server.trimmed().isEmpty())
        throw Error(QStringLiteral("В настройках установки (%1) не указан сервер обновлений "
                                   "UpdateServer.")
                        .arg(QString::fromLatin1(kInstallationFile)));
    return server.trimmed();
}

} // namespace

void updatePriceList(const TransferSession& session, const QString& tableName,
                     const QString& priceColumn, PriceListWindow& window)
{
    const std::optional<HttpProxy> proxy = readUpdateProxy(session.dataDir, session.secrets);
    const QString server = updateServer(session.dataDir);
    HttpClient client(session.control);
    if (proxy)
        client.setProxy(*proxy);

    TransferProgress& progress = session.progress;
    progress.setProgress(50);
    progress.showStatus(QStringLiteral("Работаю..."));
    {
        // Once the files are in place, or the work has stopped, the status line goes.
        const auto workDone = qScopeGuard([&progress] { progress.hideStatus(); });
        PriceListUpdate update(session.dataDir, tableName, priceColumn);
        update.download(client, server);
        window.closeCatalogue();
        // The failure still reaches the caller; reopening first keeps the window from being left
        // without a catalogue.
        try {
            update.install();
        } catch (const Error&) {
            window.reopenCatalogue();
            throw;
        }
    }
    window.showNewPriceList();
    progress.setProgress(100);
    // showNews() may throw: the new list is then already shown at progress 100, but neither the
    // message nor the blinking follows.
    window.showNews();
    progress.showMessage(QStringLiteral("Прайс-лист обновлен!"));
    window.startNewsBlinking();
}

} // namespace kv
