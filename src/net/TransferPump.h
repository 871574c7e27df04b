#pragma once

#include "platform/Error.h"

#include <QString>

#include <curl/curl.h>

#include <chrono>

namespace kv {

class TransferControl;

// The user cancelled the transfer; nothing is reported for it.
class TransferCancelled : public Error
{
public:
    TransferCancelled();
};

// Limits of one transfer. The defaults are the program's; tests shorten them.
struct TransferSettings
{
    // Until the connection to the server (or the proxy) stands.
    std::chrono::milliseconds connectTimeout{std::chrono::seconds(30)};
    // Once connected, this long at less than a byte a second ends the transfer.
    std::chrono::seconds stallTimeout{60};
    // Downloads: the largest body accepted, so a faulty server cannot fill the disk.
    qint64 maxDownloadBytes = qint64(1) << 30;
};

// Who a transfer talks to, named in its error texts: the server and, when one is used, the
// proxy, each as "host:port".
struct TransferPeer
{
    QString server;
    QString proxy;
};

// Runs curl easy handles to completion on the UI thread. While a transfer waits for the network
// it waits at most 250 ms at a time and lets Qt process pending events in between, so windows
// repaint and buttons stay clickable; between the waits it looks at the TransferControl.
// Not re-entrant: an event handler run between the waits must use a pump of its own.
class TransferPump
{
public:
    // The first pump loads libcurl: throws Error when it cannot be loaded (see CurlLibrary.h),
    // and so do the clients made with a pump.
    explicit TransferPump(TransferControl& control, const TransferSettings& settings = {});
    ~TransferPump();
    TransferPump(const TransferPump&) = delete;
    TransferPump& operator=(const TransferPump&) = delete;

    const TransferSettings& settings() const { return m_settings; }

    // Applies the time-outs to easy, runs it and returns how it ended. Connections stay open
    // in the pump for the next transfer to the same server. Throws TransferCancelled when the
    // control is cancelled (the handle is then detached and its connection closed).
    CURLcode run(CURL* easy);

    // "host:port" as the messages name a peer; an IPv6 address in brackets.
    static QString peerName(const QString& host, int port);

    // The user's text for a transfer on easy that ended with code (not CURLE_OK), in Russian,
    // naming the peer. The texts of the network itself are composed here; the clients add
    // what their protocol tells (an HTTP status line, an SMTP reply).
    QString failureText(CURL* easy, CURLcode code, const TransferPeer& peer) const;

    // The user's text for a file that cannot be written; errorNumber is the errno of the
    // refused call (0 when unknown), told in our words where we have them, otherwise in the
    // system's.
    static QString fileWriteFailureText(const QString& path, int errorNumber);
    // The user's text for an HTTP answer other than 2xx: the server's status line as received,
    // or, should the server have sent none, the status code.
    static QString statusFailureText(const TransferPeer& peer, const QString& statusLine,
                                     long status);
    // The user's text for a download larger than its limit of bytes.
    static QString tooLargeText(const TransferPeer& peer, qint64 limit);

private:
    TransferControl& m_control;
    TransferSettings m_settings;
    CURLM* m_multi = nullptr;
    bool m_running = false;
};

} // namespace kv
