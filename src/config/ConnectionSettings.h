#pragma once

#include <QString>

#include <optional>

namespace kv {

class SecretProtector;

// The connection settings of settings.ini that the transfers read afresh each time, each with
// its own default.

// The HTTP proxy of the connection settings. With basicCredentials on, every request carries
// "Proxy-Authorization" with the user name and password; off, no credentials at all.
struct HttpProxy
{
    QString host;
    int port = 0;
    bool basicCredentials = false;
    QString user;
    QString password;
};

// The proxy of the price-list update; none unless FlagPr is on. Throws Error for a PortH that is
// not a whole number, before anything is downloaded.
std::optional<HttpProxy> readUpdateProxy(const QString& dataDir, SecretProtector& secrets);

// Alternative sending (FlagAlt1) as the order reads it: on only when stored as "1", so an
// installation that never set it mails its orders.
bool orderGoesByAlternativeSending(const QString& dataDir);

// Alternative sending as the assortment request reads it: the request is mailed only when
// FlagAlt1 is stored with a value other than "1"; a missing key or file counts as on.
bool assortmentRequestMayBeMailed(const QString& dataDir);

} // namespace kv
