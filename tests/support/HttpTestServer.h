#pragma once

// A real HTTP/1.1 server on loopback for the network tests: tests/tools/http_test_server.py run
// by the system python. It serves the files of a folder, answers chosen paths with faults, and
// records every request it gets. Use:
//
//     HttpTestServer server;
//     QVERIFY2(server.start(root, {{"/files/a.txt", "404"}}), qPrintable(server.errorString()));
//     client.get(server.url("/files/b.txt"), target);
//     QCOMPARE(server.requests().last().line, "GET /files/b.txt HTTP/1.1");
//
// Faults, by path:
//   "404", "500", ...   that status with a short text body
//   "302 /elsewhere"    that status with the Location header
//   "drop"              the headers with the full Content-Length, half the body, then close
//   "slow" / "slow 10"  the body trickled over 2 (or the given) seconds
//   "silent"            the request is read and never answered
//   "endless"           200 with a chunked body, no Content-Length, that never ends
//   "longheaders"       200 with a header line of 256 KiB
// Requests in absolute form, as a client sends them to a proxy, are served by their path, so
// the server can also stand in for a proxy and show what a client sends to one.

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>

namespace kv::test {

// One request as the server received it.
struct RecordedRequest
{
    QString line;                               // "GET /a HTTP/1.1"
    QList<std::pair<QString, QString>> headers; // name and value, in the order received

    bool hasHeader(const QString& name) const
    {
        for (const auto& [key, value] : headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    }
    // The first value of the header; empty when there is none.
    QString header(const QString& name) const
    {
        for (const auto& [key, value] : headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        }
        return {};
    }
};

// A loopback port that nothing listens on at the moment of the call.
inline quint16 freeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    quint16 port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// Test peers end with the test process, even when it crashes.
inline void endWithParent(QProcess& process)
{
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

// Starts a test peer script with the system python and reads the port it prints on its first
// line. Returns 0, with why in error, when it does not come up within 10 s.
inline quint16 startPeerScript(QProcess& process, const QStringList& arguments, QString& error)
{
    endWithParent(process);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(QStringLiteral(KVALTOR_SYSTEM_PYTHON), arguments);
    if (!process.waitForStarted(10000)) {
        error = process.errorString();
        return 0;
    }
    while (!process.canReadLine()) {
        if (!process.waitForReadyRead(10000)) {
            error = QString::fromUtf8(process.readAllStandardError());
            return 0;
        }
    }
    const auto port = quint16(process.readLine().trimmed().toUInt());
    if (port == 0)
        error = QStringLiteral("no port printed");
    return port;
}

// Ends a script started by startPeerScript: closing its stdin ends it, or else it is killed.
inline void stopPeerScript(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.closeWriteChannel();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

class HttpTestServer
{
public:
    HttpTestServer() = default;
    ~HttpTestServer() { stop(); }
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    // Serves the files under root, with faults by path (see above). False, with errorString(),
    // when the server does not come up within 10 s.
    bool start(const QString& root, const QMap<QString, QString>& faults = {})
    {
        stop();
        if (!m_dir.isValid())
            return fail(QStringLiteral("no temporary folder"));
        m_log = m_dir.filePath(QStringLiteral("requests.jsonl"));
        QFile::remove(m_log);
        QStringList arguments{QStringLiteral(KVALTOR_SOURCE_DIR "/tests/tools/http_test_server.py"),
                              QStringLiteral("--root"), root, QStringLiteral("--log"), m_log};
        for (auto fault = faults.begin(); fault != faults.end(); ++fault)
            arguments << QStringLiteral("--fault")
                      << fault.key() + QLatin1Char('=') + fault.value();
        QString why;
        m_port = startPeerScript(m_process, arguments, why);
        return m_port != 0 || fail(why);
    }

    QString errorString() const { return m_error; }
    quint16 port() const { return m_port; }
    // "127.0.0.1:port", as the client names the server in its messages.
    QString hostAndPort() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    // "http://127.0.0.1:port" + path.
    QString url(const QString& path) const
    {
        return QStringLiteral("http://") + hostAndPort() + path;
    }

    // Every request received since start() (or since the last clearRequests()).
    QList<RecordedRequest> requests() const
    {
        QList<RecordedRequest> requests;
        QFile log(m_log);
        if (!log.open(QIODevice::ReadOnly))
            return requests;
        while (!log.atEnd()) {
            const QJsonObject entry = QJsonDocument::fromJson(log.readLine()).object();
            RecordedRequest request;
            request.line = entry.value(QStringLiteral("line")).toString();
            for (const QJsonValue& header : entry.value(QStringLiteral("headers")).toArray()) {
                const QJsonArray pair = header.toArray();
                request.headers.append({pair.at(0).toString(), pair.at(1).toString()});
            }
            requests.append(request);
        }
        return requests;
    }
    void clearRequests() { QFile::resize(m_log, 0); }

    void stop()
    {
        stopPeerScript(m_process);
        m_port = 0;
    }

private:
    bool fail(const QString& why)
    {
        m_error = QStringLiteral("HTTP test server did not start: ") + why;
        m_process.kill();
        m_process.waitForFinished(5000);
        return false;
    }

    QTemporaryDir m_dir;
    QString m_log;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_error;
};

} // namespace kv::test
