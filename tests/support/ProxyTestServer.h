/*
 * Runs tinyproxy as a child process on loopback, so tests can send requests through a separate
 * proxy. start() picks a free port, writes a configuration for it, launches the process and
 * returns once a TCP connection to that port succeeds; port() is then the number to give the
 * client. The configuration and pid file live in a temporary folder that goes with the object,
 * after the destructor has stopped the process.
 */
#pragma once

// A real HTTP proxy on loopback for the network tests: Debian's tinyproxy in the foreground with
// a generated configuration. Use:
//
//     ProxyTestServer proxy;
//     QVERIFY2(proxy.start("user", "pass"), qPrintable(proxy.errorString()));
//     client.setProxy({"127.0.0.1", proxy.port(), true, "user", "pass"});

#include "support/HttpTestServer.h"

#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kv::test {

class ProxyTestServer
{
public:
    ProxyTestServer() = default;
    ~ProxyTestServer() { stop(); }
    ProxyTestServer(const ProxyTestServer&) = delete;
    ProxyTestServer& operator=(const ProxyTestServer&) = delete;

    // Starts tinyproxy on a free loopback port, allowing loopback clients only. With a user
    // name it demands these HTTP Basic credentials and answers 407 without them.
    bool start(const QString& user = {}, const QString& password = {})
    {
        stop();
        if (!m_dir.isValid())
            return fail(QStringLiteral("no temporary folder"));
        // Another process may take the free port before tinyproxy binds it: try a few.
        for (int attempt = 0; attempt < 5; ++attempt) {
            // Each attempt asks for a new port and rewrites the configuration; after five failures
            // errorString() keeps the reason of the last.
            if (tryStart(freeLoopbackPort(), user, password))
                return true;
        }
        return false;
    }

    QString errorString() const { return m_error; }
    int port() const { return m_port; }

    void stop()
    {
        // SIGTERM comes first; SIGKILL follows only after 5 s without an exit. Waiting for the end
        // lets the same QProcess be started again.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000)) {
                m_process.kill();
                m_process.waitForFinished(5000);
            }
        }
        m_port = 0;
    }

private:
    bool tryStart(quint16 port, const QString& user, const QString& password)
    {
        const QString config = m_dir.filePath(QStringLiteral("tinyproxy.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return fail(file.errorString());
        QString text = QStringLiteral("Port %1\nListen 127.0.0.1\nAllow 127.0.0.1\nTimeout 30\n"
                                      "MaxClients 20\nLogLevel Warning\nPidFile \"%2\"\n")
                           .arg(port)
                           .arg(m_dir.filePath(QStringLiteral("tinyproxy.pid")));
        // An empty user leaves the proxy open and the password unused. A space separates the two
        // values, so neither may contain one. The two-argument arg() fills both places in one
        // pass, so a user named "%2" stays as it is.
        if (!user.isEmpty())
            text += QStringLiteral("BasicAuth %1 %2\n").arg(user, password);
        file.write(text.toUtf8());
        file.close();

        endWithParent(m_process);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        // With -d tinyproxy does not detach, so m_process is the proxy itself and the signals of
        // stop() reach it.
        m_process.start(QStringLiteral("/usr/bin/tinyproxy"),
                        {QStringLiteral("-d"), QStringLiteral("-c"), config});
        if (!m_process.waitForStarted(5000))
            return fail(m_process.errorString());
        // A started process may not be listening yet, so the port is probed every 20 ms, at most
        // 500 times (10000 / 20).
        for (int waited = 0; waited < 10000; waited += 20) {
            if (m_process.state() == QProcess::NotRunning)
                return fail(QString::fromUtf8(m_process.readAll()));
            if (accepts(port)) {
                m_port = port;
                return true;
            }
            QThread::msleep(20);
        }
        // Ends the silent process before the next attempt reuses m_process.
        stop();
        return fail(QStringLiteral("tinyproxy does not listen on %1").arg(port));
    }

    static bool accepts(quint16 port)
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        const bool connected =
            ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        return connected;
    }

    // Returns false so that callers can record the reason and leave in one statement.
    bool fail(const QString& why)
    {
        m_error = QStringLiteral("tinyproxy did not start: ") + why;
        return false;
    }

    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
    QString m_error;
};

} // namespace kv::test
