#include "platform/LocalChannel.h"

#if defined(Q_OS_WIN)

// Not built on this project's machine (no Windows toolchain): QLocalServer's named pipes, kept
// to what the interface needs. UserAccessOption limits the pipe to the user.
#include <QLocalServer>
#include <QLocalSocket>

namespace kv {

QString localChannelAddress(const QString& name)
{
    return name;
}

struct LocalChannelServer::Listener
{
    QLocalServer server;
};

LocalChannelServer::LocalChannelServer(QByteArray answer, std::function<void()> onRequest)
    : m_answer(std::move(answer)), m_onRequest(std::move(onRequest))
{
}

LocalChannelServer::~LocalChannelServer() = default;

bool LocalChannelServer::listen(const QString& address)
{
    m_listener = std::make_unique<Listener>();
    QLocalServer& server = m_listener->server;
    server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server.listen(address) && !(QLocalServer::removeServer(address) && server.listen(address)))
        return false;
    QObject::connect(&server, &QLocalServer::newConnection, &server, [this, &server] {
        while (QLocalSocket* socket = server.nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            m_onRequest();
            socket->write(m_answer);
            socket->disconnectFromServer();
        }
    });
    return true;
}

QByteArray askLocalChannel(const QString& address, qsizetype size, const QDeadlineTimer& deadline)
{
    QLocalSocket socket;
    socket.connectToServer(address);
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return {};
    while (socket.bytesAvailable() < size && socket.state() == QLocalSocket::ConnectedState &&
           socket.waitForReadyRead(int(deadline.remainingTime()))) {
    }
    const QByteArray answer = socket.read(size);
    return answer.size() == size ? answer : QByteArray();
}

} // namespace kv

#else

#include <QDir>
#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace kv {
namespace {

class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

int streamSocket()
{
    return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
}

// Empty sun_path when the path does not fit whole: a cut path would name another socket.
sockaddr_un socketAddress(const QString& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = QFile::encodeName(path);
    if (std::size_t(bytes.size()) < sizeof address.sun_path)
        std::memcpy(address.sun_path, bytes.constData(), std::size_t(bytes.size()));
    return address;
}

const sockaddr* asGeneric(const sockaddr_un& address)
{
    return reinterpret_cast<const sockaddr*>(&address);
}

// The peer's process runs as this user: a socket in the shared temporary folder could be
// anyone's, and root reaches any socket file whatever its mode.
bool peerIsThisUser(int fd)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::getuid();
}

// Waits for the events on the descriptor until the deadline.
bool waitFor(int fd, short events, const QDeadlineTimer& deadline)
{
    for (;;) {
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, int(deadline.remainingTime()));
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

bool connectBy(int fd, const sockaddr_un& address, const QDeadlineTimer& deadline)
{
    if (::connect(fd, asGeneric(address), sizeof address) == 0)
        return true;
    // Busy backlog (EAGAIN) or no listener: the caller asks again.
    if (errno != EINPROGRESS && errno != EINTR)
        return false;
    int error = 0;
    socklen_t size = sizeof error;
    return waitFor(fd, POLLOUT, deadline) &&
           ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

void sendAll(int fd, const QByteArray& bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n =
            ::send(fd, bytes.constData() + sent, std::size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n > 0)
            sent += n;
        else if (n < 0 && errno == EINTR)
            continue;
        else
            return; // a fresh socket's buffer takes a short answer; a peer gone needs none
    }
}

// $XDG_RUNTIME_DIR, when it is what the standard says: the user's own folder that no one
// else may enter. Nothing otherwise.
QString privateRuntimeFolder()
{
    const QByteArray folder = qgetenv("XDG_RUNTIME_DIR");
    struct stat info;
    if (!folder.startsWith('/') || ::stat(folder.constData(), &info) != 0 ||
        !S_ISDIR(info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & 077) != 0)
        return {};
    return QFile::decodeName(folder);
}

} // namespace

QString localChannelAddress(const QString& name)
{
    QString folder = privateRuntimeFolder();
    if (folder.isEmpty())
        folder = QDir::tempPath();
    const QString path = QDir::cleanPath(folder + QLatin1Char('/') + name);
    // A path too long for a socket is never cut short (that would name another socket): the
    // server does not listen and a later start is not answered, as with any socket that
    // cannot be made. The terminal tells why.
    if (std::size_t(QFile::encodeName(path).size()) >= sizeof sockaddr_un::sun_path)
        qWarning("%s", qPrintable(QStringLiteral("Путь к сокету «%1» слишком длинный; задайте "
                                                 "более короткий TMPDIR или XDG_RUNTIME_DIR.")
                                      .arg(path)));
    return path;
}

struct LocalChannelServer::Listener
{
    explicit Listener(int fd, QByteArray path)
        : socket(fd), path(std::move(path)), notifier(fd, QSocketNotifier::Read)
    {
    }
    // The socket file goes with the listener, as QLocalServer's did.
    ~Listener() { ::unlink(path.constData()); }

    Descriptor socket;
    QByteArray path;
    QSocketNotifier notifier;
};

LocalChannelServer::LocalChannelServer(QByteArray answer, std::function<void()> onRequest)
    : m_answer(std::move(answer)), m_onRequest(std::move(onRequest))
{
}

LocalChannelServer::~LocalChannelServer() = default;

bool LocalChannelServer::listen(const QString& address)
{
    const sockaddr_un where = socketAddress(address);
    Descriptor fd(streamSocket());
    // Linux creates the socket file with the socket's own mode, less the umask: made the
    // user's alone before bind, the file never exists open to others.
    if (where.sun_path[0] == '\0' || !fd.valid() || ::fchmod(fd.get(), S_IRUSR | S_IWUSR) != 0)
        return false;
    if (::bind(fd.get(), asGeneric(where), sizeof where) != 0) {
        // Left by a listener that is gone: the caller holds what makes it ours.
        if (errno != EADDRINUSE || ::unlink(where.sun_path) != 0 ||
            ::bind(fd.get(), asGeneric(where), sizeof where) != 0)
            return false;
    }
    if (::listen(fd.get(), SOMAXCONN) != 0) {
        ::unlink(where.sun_path);
        return false;
    }
    const int listening = fd.release();
    m_listener = std::make_unique<Listener>(listening, QByteArray(where.sun_path));
    QObject::connect(&m_listener->notifier, &QSocketNotifier::activated, [this, listening] {
        for (;;) {
            const Descriptor peer(
                ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
            if (!peer.valid()) {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                return; // none left
            }
            if (!peerIsThisUser(peer.get()))
                continue;
            m_onRequest();
            sendAll(peer.get(), m_answer);
        }
    });
    return true;
}

QByteArray askLocalChannel(const QString& address, qsizetype size, const QDeadlineTimer& deadline)
{
    const sockaddr_un where = socketAddress(address);
    const Descriptor fd(streamSocket());
    if (where.sun_path[0] == '\0' || !fd.valid() || !connectBy(fd.get(), where, deadline) ||
        !peerIsThisUser(fd.get()))
        return {};
    QByteArray answer;
    while (answer.size() < size && waitFor(fd.get(), POLLIN, deadline)) {
        char buffer[256];
        const ssize_t n =
            ::read(fd.get(), buffer, std::min(sizeof buffer, std::size_t(size - answer.size())));
        if (n > 0)
            answer.append(buffer, n);
        else if (n == 0 || (errno != EINTR && errno != EAGAIN))
            break;
    }
    return answer.size() == size ? answer : QByteArray();
}

} // namespace kv

#endif
