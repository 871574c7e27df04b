/*
 * Turns keys of the [OptionsConnect] section into the proxy of the price-list update and into two
 * yes/no answers about FlagAlt1. Each call goes to readSetting again and keeps nothing, so a
 * changed setting counts from the next call on.
 */
#include "config/ConnectionSettings.h"

#include "config/Configuration.h"
#include "platform/Error.h"
#include "platform/LocaleFormat.h"

namespace kv {
namespace {

QString connectionSetting(const QString& dataDir, const char* key, const QString& defaultValue)
{
    return readSetting(dataDir, QStringLiteral("OptionsConnect"), QString::fromLatin1(key),
                       defaultValue);
}

QString connectionSetting(const QString& dataDir, const char* key)
{
    return connectionSetting(dataDir, key, {});
}

} // namespace

std::optional<HttpProxy> readUpdateProxy(const QString& dataDir, SecretProtector& secrets)
{
    // With the proxy off nothing else is read, so a bad port or a password that does not decrypt
    // cannot stop a direct update.
    if (!isFlagOn(connectionSetting(dataDir, "FlagPr")))
        return std::nullopt;
    HttpProxy proxy;
    proxy.basicCredentials = isFlagOn(connectionSetting(dataDir, "FlagPrAu"));
    proxy.host = connectionSetting(dataDir, "HostH");
    const QString port = connectionSetting(dataDir, "PortH");
    try {
        proxy.port = parseInteger(port);
    } catch (const Error& notANumber) {
        throw Error(QStringLiteral("Порт прокси-сервера в настройках задан неверно: %1")
                        .arg(notANumber.message()));
    }
    proxy.user = connectionSetting(dataDir, "UnameH");
    proxy.password = readProxyPassword(dataDir, secrets);
    return proxy;
}

bool orderGoesByAlternativeSending(const QString& dataDir)
{
    return isFlagOn(connectionSetting(dataDir, "FlagAlt1"));
}

bool assortmentRequestMayBeMailed(const QString& dataDir)
{
    // The default "1" makes a missing key answer false; a stored "0" answers true. With the key
    // missing, this function and orderGoesByAlternativeSending both return false.
    return !isFlagOn(connectionSetting(dataDir, "FlagAlt1", QStringLiteral("1")));
}

} // namespace kv
