#pragma once

// A local stream socket that one program listens on and another asks once: the asker
// connects, the listener writes its fixed answer and closes. Only the user's own programs are
// answered and believed. On Linux an AF_UNIX socket of our own, which keeps Qt Network (and the
// Kerberos and proxy libraries it maps) out of the program; on Windows a named pipe through
// QLocalServer.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

#include <functional>
#include <memory>

namespace kv {

// Where the channel of that name lives: on Linux the socket's path, in $XDG_RUNTIME_DIR when
// it is the user's private folder (no one else can put a file under the name there), otherwise
// in the temporary folder. Throws Error with a Russian message when the path is longer than a
// socket path can be.
QString localChannelAddress(const QString& name);

class LocalChannelServer
{
public:
    // answer: what a peer gets; onRequest: runs on this thread before each peer of this user
    // is answered, from the event loop.
    LocalChannelServer(QByteArray answer, std::function<void()> onRequest);
    ~LocalChannelServer();
    LocalChannelServer(const LocalChannelServer&) = delete;
    LocalChannelServer& operator=(const LocalChannelServer&) = delete;

    // Listens at the address, readable and writable by the user alone. A socket left there
    // is replaced: the caller holds what makes it the address's one owner. False when it
    // cannot listen.
    bool listen(const QString& address);

private:
    struct Listener;
    std::unique_ptr<Listener> m_listener;
    QByteArray m_answer;
    std::function<void()> m_onRequest;
};

// Connects to the channel and reads its answer of `size` bytes; empty when no program of this
// user listens there or it does not answer before the deadline.
QByteArray askLocalChannel(const QString& address, qsizetype size, const QDeadlineTimer& deadline);

} // namespace kv
