#pragma once

#include "config/ConnectionSettings.h"
#include "net/TransferPump.h"
#include "platform/Error.h"

#include <QString>

#include <memory>

namespace kv {

class TransferControl;

// HTTP/1.1 GETs driven on the UI thread: while waiting for the network it waits at most 250 ms
// at a time and lets Qt process pending events, so windows stay painted and clickable.
class HttpClient
{
public:
    // control: looked at between waits; a cancel ends the transfer with TransferCancelled.
    // settings: time-outs and the largest download; the defaults are the program's.
    explicit HttpClient(TransferControl& control, const TransferSettings& settings = {});
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Without a proxy the connection is direct (the environment's proxy variables are ignored).
    // Throws Error for a proxy without a host or with a port outside 1 to 65535.
    void setProxy(const HttpProxy& proxy);

    // GETs url ("http://host[:port]/path") and streams the body into filePath (created or
    // emptied) as it arrives. On success the file holds exactly the body. Redirects are not
    // followed. Throws Error on every failure: no connection, a lost connection, time-outs
    // (30 s to connect, 60 s without data), a status other than 2xx (the text is the server's
    // status line, e.g. "HTTP/1.1 404 Not Found"; a proxy's refusal of the credentials says so
    // around it and points to the connection settings), a file that cannot be written; throws
    // TransferCancelled when the control was cancelled. Apart from a status line, the error
    // texts are our own, in Russian, naming the server or the proxy; never a credential.
    // A body larger than the settings' maxDownloadBytes is refused (Error) as it streams in,
    // whether or not the server announced its length; the file then holds at most that much.
    void get(const QString& url, const QString& filePath);
    // The same with a smaller limit for a file that is never large.
    void get(const QString& url, const QString& filePath, qint64 maxBytes);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace kv
