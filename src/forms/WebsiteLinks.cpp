/*
 * Opens the distributor's site or its order page in the browser. Both public functions read the
 * address anew from the installation settings on each call, have it checked by one helper and hand
 * the result to the desktop, so a bad setting throws before any browser is asked for.
 */
#include "forms/WebsiteLinks.h"

#include "config/InstallationSettings.h"
#include "platform/Error.h"
#include "platform/WebBrowser.h"

#include <QDir>
#include <QUrl>

namespace kv {
namespace {

QString installationFile(const QString& dataDir)
{
    return QDir::toNativeSeparators(installationFilePath(dataDir));
}

// WebSite, checked: blanks around it and trailing slashes removed, so that the order page
// does not get a doubled slash.
QString webSite(const QString& dataDir)
{
    const QString stored = readInstallationSetting(dataDir, "WebSite");
    QString site = stored.trimmed();
    if (site.isEmpty())
        throw Error(QStringLiteral("Адрес сайта не задан: укажите его в параметре WebSite "
                                   "раздела [Installation] файла %1.")
                        .arg(installationFile(dataDir)));
    while (site.endsWith(QLatin1Char('/')))
        site.chop(1);
    const QUrl address(site, QUrl::StrictMode);
    const QString scheme = address.scheme();
    if (!address.isValid() || address.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        throw Error(QStringLiteral("Неверный адрес сайта «%1» в параметре WebSite файла %2: "
                                   "адрес должен начинаться с http:// или https://.")
                        .arg(stored, installationFile(dataDir)));
    return site;
}

} // namespace

void openWebSite(const QString& dataDir)
{
    openInBrowser(QUrl(webSite(dataDir), QUrl::StrictMode));
}

void openOrderPage(const QString& dataDir)
{
    openInBrowser(QUrl(webSite(dataDir) + QStringLiteral("/?page=order"), QUrl::StrictMode));
}

} // namespace kv
