#include "net/HttpClient.h"
#include "net/TransferControl.h"

#include "support/HttpTestServer.h"
#include "support/ProxyTestServer.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>

using namespace kv;
using namespace kv::test;
using namespace std::chrono_literals;

namespace {

// Short enough that the time-out cases end quickly, long enough for a loaded machine.
TransferSettings quickSettings()
{
    TransferSettings settings;
    settings.connectTimeout = 1s;
    settings.stallTimeout = 1s;
    return settings;
}

QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(20240521);
    for (char& byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}

// A listener whose accept queue is full, so the next connection attempt is never answered:
// the one way to make a connect time out on loopback.
class UnansweredPort
{
public:
    UnansweredPort()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listener, 0);
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ::connect(m_filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    ~UnansweredPort()
    {
        ::close(m_filler);
        ::close(m_listener);
    }
    quint16 port() const { return m_port; }

private:
    int m_listener = -1;
    int m_filler = -1;
    quint16 m_port = 0;
};

// Sets environment variables for one scope and puts the old values back.
class EnvironmentOverride
{
public:
    void set(const char* name, const QByteArray& value)
    {
        m_saved.append({name, qEnvironmentVariableIsSet(name)
                                  ? std::optional<QByteArray>(qgetenv(name))
                                  : std::nullopt});
        qputenv(name, value);
    }
    ~EnvironmentOverride()
    {
        for (const auto& [name, value] : m_saved) {
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        }
    }

private:
    QList<std::pair<const char*, std::optional<QByteArray>>> m_saved;
};

} // namespace

class TestHttp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void downloadsTheBodyExactly_data();
    void downloadsTheBodyExactly();
    void oneClientFetchesOneFileAfterAnother();
    void badStatusGivesTheStatusLine_data();
    void badStatusGivesTheStatusLine();
    void failuresAreNamedInRussian_data();
    void failuresAreNamedInRussian();
    void unwritableTargetIsNamed_data();
    void unwritableTargetIsNamed();
    void oversizedDownloadIsRefused_data();
    void oversizedDownloadIsRefused();
    void rejectsBadAddressesAndProxies_data();
    void rejectsBadAddressesAndProxies();

    void eventsRunWhileWaiting();
    void cancelEndsTheTransfer();

    void silentProxyIsNamed();
    void ignoresEnvironmentProxies();
    void proxyDemandsCredentials_data();
    void proxyDemandsCredentials();
    void credentialsOnlyWithTheFlag_data();
    void credentialsOnlyWithTheFlag();

private:
    QString target(const QString& name = QStringLiteral("target.bin")) const
    {
        return m_work.filePath(name);
    }

    QTemporaryDir m_root;
    QTemporaryDir m_work;
    QByteArray m_big;
    HttpTestServer m_server;
    TransferControl m_control;
};

void TestHttp::initTestCase()
{
    QVERIFY(m_root.isValid() && m_work.isValid());
    QVERIFY(QDir(m_root.path()).mkpath(QStringLiteral("files/orvendi")));
    m_big = randomBytes(3 * 1024 * 1024 + 17);
    writeBytes(m_root.filePath(QStringLiteral("files/orvendi/price.arc")), m_big);
    writeBytes(m_root.filePath(QStringLiteral("files/orvendi/dp.spr")),
               "[Options]\r\ndate=21.05.2024\r\ntime=10:00:00\r\n");
    writeBytes(m_root.filePath(QStringLiteral("files/orvendi/empty.spr")), {});
    writeBytes(m_root.filePath(QStringLiteral("files/orvendi/news.spr")), randomBytes(40000));
    writeBytes(m_root.filePath(QStringLiteral("half.bin")), randomBytes(100000));
    writeBytes(m_root.filePath(QStringLiteral("slow.bin")), randomBytes(20000));
    writeBytes(m_root.filePath(QStringLiteral("very-slow.bin")), randomBytes(20000));
    QVERIFY2(
        m_server.start(m_root.path(),
                       {{QStringLiteral("/missing"), QStringLiteral("404")},
                        {QStringLiteral("/broken"), QStringLiteral("500")},
                        {QStringLiteral("/moved"), QStringLiteral("302 /files/orvendi/dp.spr")},
                        {QStringLiteral("/half.bin"), QStringLiteral("drop")},
                        {QStringLiteral("/slow.bin"), QStringLiteral("slow")},
                        {QStringLiteral("/very-slow.bin"), QStringLiteral("slow 20")},
                        {QStringLiteral("/quiet"), QStringLiteral("silent")},
                        {QStringLiteral("/endless"), QStringLiteral("endless")},
                        {QStringLiteral("/long-headers"), QStringLiteral("longheaders")}}),
        qPrintable(m_server.errorString()));
}

void TestHttp::init()
{
    m_control.reset();
    m_server.clearRequests();
}

void TestHttp::downloadsTheBodyExactly_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("stamp") << QStringLiteral("/files/orvendi/dp.spr");
    QTest::newRow("binary of 3 MB") << QStringLiteral("/files/orvendi/price.arc");
    QTest::newRow("empty body") << QStringLiteral("/files/orvendi/empty.spr");
}

void TestHttp::downloadsTheBodyExactly()
{
    QFETCH(QString, path);
    // What was there before is replaced, also when it was longer than the new body.
    writeBytes(target(), QByteArray(4 * 1024 * 1024, 'x'));
    HttpClient client(m_control);
    client.get(m_server.url(path), target());
    QCOMPARE(readBytes(target()), readBytes(m_root.path() + path));

    const QList<RecordedRequest> requests = m_server.requests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].line, QStringLiteral("GET %1 HTTP/1.1").arg(path));
    QCOMPARE(requests[0].header(QStringLiteral("Host")), m_server.hostAndPort());
    QVERIFY(!requests[0].hasHeader(QStringLiteral("Proxy-Authorization")));
    QVERIFY(!requests[0].hasHeader(QStringLiteral("Authorization")));
}

void TestHttp::oneClientFetchesOneFileAfterAnother()
{
    // As the update does: three files through one client, a failure in between.
    HttpClient client(m_control);
    const QStringList names{QStringLiteral("news.spr"), QStringLiteral("dp.spr"),
                            QStringLiteral("price.arc")};
    for (const QString& name : names) {
        client.get(m_server.url(QStringLiteral("/files/orvendi/") + name), target(name));
        QVERIFY(!errorOf([&] {
                     client.get(m_server.url(QStringLiteral("/missing")), target());
                 }).isEmpty());
    }
    for (const QString& name : names)
        QCOMPARE(readBytes(target(name)),
                 readBytes(m_root.filePath(QStringLiteral("files/orvendi/") + name)));
}

void TestHttp::badStatusGivesTheStatusLine_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("statusLine");
    QTest::newRow("404") << QStringLiteral("/missing") << QStringLiteral("HTTP/1.1 404 Not Found");
    QTest::newRow("500") << QStringLiteral("/broken")
                         << QStringLiteral("HTTP/1.1 500 Internal Server Error");
    QTest::newRow("302 not followed")
        << QStringLiteral("/moved") << QStringLiteral("HTTP/1.1 302 Found");
}

void TestHttp::badStatusGivesTheStatusLine()
{
    QFETCH(QString, path);
    QFETCH(QString, statusLine);
    HttpClient client(m_control);
    QCOMPARE(errorOf([&] { client.get(m_server.url(path), target()); }), statusLine);
    // The server's error page is not taken for the file.
    QVERIFY(!readBytes(target()).contains(statusLine.section(QLatin1Char(' '), 1).toUtf8()));
    const QList<RecordedRequest> requests = m_server.requests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].line, QStringLiteral("GET %1 HTTP/1.1").arg(path));
}

void TestHttp::failuresAreNamedInRussian_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("message");
    // On: the test connects to a port that never answers, filling in %1 of url and message.
    QTest::addColumn<bool>("unanswered");

    const QString here = m_server.hostAndPort();
    QTest::newRow("connection lost mid-body")
        << m_server.url(QStringLiteral("/half.bin"))
        << QStringLiteral("Связь с сервером %1 прервалась до конца передачи.").arg(here) << false;
    QTest::newRow("server never answers")
        << m_server.url(QStringLiteral("/quiet"))
        << QStringLiteral("Сервер %1 принял подключение, но перестал отвечать: данные не "
                          "поступали 1 с.")
               .arg(here)
        << false;
    // curl tells such an answer as if it had run out of memory.
    QTest::newRow("headers beyond every limit")
        << m_server.url(QStringLiteral("/long-headers"))
        << QStringLiteral("Сервер %1 прислал ответ с недопустимо длинными заголовками: такой "
                          "ответ не удалось разобрать.")
               .arg(here)
        << false;
    const quint16 closed = freeLoopbackPort();
    QTest::newRow("nothing listens")
        << QStringLiteral("http://127.0.0.1:%1/files/orvendi/dp.spr").arg(closed)
        << QStringLiteral("Нет связи с сервером 127.0.0.1:%1: подключение не установлено.")
               .arg(closed)
        << false;
    QTest::newRow("connect times out")
        << QStringLiteral("http://127.0.0.1:%1/files/orvendi/dp.spr")
        << QStringLiteral("Нет связи с сервером 127.0.0.1:%1: подключение не установлено за 1 с.")
        << true;
}

void TestHttp::failuresAreNamedInRussian()
{
    QFETCH(QString, url);
    QFETCH(QString, message);
    QFETCH(bool, unanswered);
    std::optional<UnansweredPort> port;
    if (unanswered) {
        port.emplace();
        url = url.arg(port->port());
        message = message.arg(port->port());
    }
    HttpClient client(m_control, quickSettings());
    QCOMPARE(errorOf([&] { client.get(url, target()); }), message);
}

void TestHttp::unwritableTargetIsNamed_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("message");
    const QString missing = m_work.filePath(QStringLiteral("no-such-folder/dp.spr"));
    QTest::newRow("folder missing")
        << missing << QStringLiteral("Не удалось записать файл %1: нет такой папки.").arg(missing);
    QTest::newRow("disk full while receiving")
        << QStringLiteral("/dev/full")
        << QStringLiteral("Не удалось записать файл /dev/full: на диске не осталось места.");
    // A refusal we have no words of our own for is told in the system's.
    const QString tooLong = m_work.filePath(QString(300, QLatin1Char('n')));
    QTest::newRow("name too long") << tooLong
                                   << QStringLiteral("Не удалось записать файл %1: %2.")
                                          .arg(tooLong, qt_error_string(ENAMETOOLONG));
}

void TestHttp::unwritableTargetIsNamed()
{
    QFETCH(QString, path);
    QFETCH(QString, message);
    HttpClient client(m_control);
    QCOMPARE(errorOf([&] {
                 client.get(m_server.url(QStringLiteral("/files/orvendi/price.arc")), path);
             }),
             message);
}

void TestHttp::oversizedDownloadIsRefused_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<qint64>("clientLimit"); // the settings' maxDownloadBytes
    QTest::addColumn<qint64>("fileLimit");   // of this one download; 0 for none
    QTest::addColumn<QString>("limitText");  // empty: the body is taken whole
    constexpr qint64 program = TransferSettings{}.maxDownloadBytes;
    constexpr qint64 mib = 1024 * 1024;
    QTest::newRow("length announced, over the client's limit")
        << "/files/orvendi/price.arc" << 2 * mib << qint64(0) << "2 МБ";
    QTest::newRow("length announced, over the file's limit")
        << "/files/orvendi/news.spr" << program << qint64(16 * 1024) << "16 КБ";
    QTest::newRow("the smaller limit holds")
        << "/files/orvendi/price.arc" << 2 * mib << 3 * mib << "2 МБ";
    QTest::newRow("limit of no round size")
        << "/files/orvendi/news.spr" << program << qint64(1000) << "1000 байт";
    QTest::newRow("body of exactly the file's limit")
        << "/files/orvendi/news.spr" << program << qint64(40000) << "";
    // Without Content-Length only the bytes streaming in can tell.
    QTest::newRow("endless body, client's limit") << "/endless" << 2 * mib << qint64(0) << "2 МБ";
    QTest::newRow("endless body, file's limit")
        << "/endless" << program << qint64(64 * 1024) << "64 КБ";
}

void TestHttp::oversizedDownloadIsRefused()
{
    QFETCH(QString, path);
    QFETCH(qint64, clientLimit);
    QFETCH(qint64, fileLimit);
    QFETCH(QString, limitText);
    TransferSettings settings;
    settings.maxDownloadBytes = clientLimit;
    HttpClient client(m_control, settings);
    const QString message = errorOf([&] {
        if (fileLimit > 0)
            client.get(m_server.url(path), target(), fileLimit);
        else
            client.get(m_server.url(path), target());
    });
    if (limitText.isEmpty()) {
        QCOMPARE(message, QString());
        QCOMPARE(readBytes(target()), readBytes(m_root.path() + path));
        return;
    }
    QCOMPARE(message, QStringLiteral("Сервер %1 прислал больше данных, чем допустимо (%2).")
                          .arg(m_server.hostAndPort(), limitText));
    QVERIFY(QFileInfo(target()).size() <=
            std::min(clientLimit, fileLimit > 0 ? fileLimit : clientLimit));
}

void TestHttp::rejectsBadAddressesAndProxies_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("proxyHost");
    QTest::addColumn<int>("proxyPort");
    QTest::addColumn<QString>("message");
    QTest::newRow("https") << QStringLiteral("https://127.0.0.1/a") << QString() << 0
                           << QStringLiteral("Неверный адрес для загрузки: https://127.0.0.1/a");
    QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << QString() << 0
                          << QStringLiteral("Неверный адрес для загрузки: file:///etc/passwd");
    QTest::newRow("no host") << QStringLiteral("http:///a") << QString() << 0
                             << QStringLiteral("Неверный адрес для загрузки: http:///a");
    // The user name and password of an address are never shown.
    QTest::newRow("credentials hidden")
        << QStringLiteral("ftp://ivan:secret@127.0.0.1/a") << QString() << 0
        << QStringLiteral("Неверный адрес для загрузки: ftp://127.0.0.1/a");
    QTest::newRow("proxy without host")
        << QString() << QStringLiteral(" ") << 3128
        << QStringLiteral("В настройках соединения не указан адрес прокси-сервера.");
    QTest::newRow("proxy port 0")
        << QString() << QStringLiteral("127.0.0.1") << 0
        << QStringLiteral("Порт прокси-сервера 0 вне допустимых пределов (1-65535).");
    QTest::newRow("proxy port too big")
        << QString() << QStringLiteral("127.0.0.1") << 65536
        << QStringLiteral("Порт прокси-сервера 65536 вне допустимых пределов (1-65535).");
}

void TestHttp::rejectsBadAddressesAndProxies()
{
    QFETCH(QString, url);
    QFETCH(QString, proxyHost);
    QFETCH(int, proxyPort);
    QFETCH(QString, message);
    HttpClient client(m_control);
    QCOMPARE(errorOf([&] {
                 if (!proxyHost.isNull())
                     client.setProxy({proxyHost, proxyPort, false, {}, {}});
                 client.get(url, target());
             }),
             message);
    QVERIFY(m_server.requests().isEmpty());
}

void TestHttp::eventsRunWhileWaiting()
{
    // The body trickles in over about 2 s: a timer of the UI thread must keep firing meanwhile.
    int ticks = 0;
    QTimer timer;
    timer.setInterval(20);
    connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start();
    HttpClient client(m_control);
    client.get(m_server.url(QStringLiteral("/slow.bin")), target());
    timer.stop();
    QCOMPARE(readBytes(target()), readBytes(m_root.filePath(QStringLiteral("slow.bin"))));
    QVERIFY2(ticks > 5, qPrintable(QString::number(ticks)));
}

void TestHttp::cancelEndsTheTransfer()
{
    // The body would take 20 s; the cancel comes from an event handled between the waits.
    QTimer::singleShot(300, [this] { m_control.cancel(); });
    HttpClient client(m_control);
    bool cancelled = false;
    try {
        client.get(m_server.url(QStringLiteral("/very-slow.bin")), target());
    } catch (const TransferCancelled&) {
        cancelled = true;
    }
    QVERIFY(cancelled);
    QVERIFY(readBytes(target()).size() <
            readBytes(m_root.filePath(QStringLiteral("very-slow.bin"))).size());

    // A cancelled control stops the next transfer before it starts; reset, the client works on.
    QVERIFY_THROWS_EXCEPTION(
        TransferCancelled,
        client.get(m_server.url(QStringLiteral("/files/orvendi/dp.spr")), target()));
    m_control.reset();
    client.get(m_server.url(QStringLiteral("/files/orvendi/dp.spr")), target());
    QCOMPARE(readBytes(target()),
             readBytes(m_root.filePath(QStringLiteral("files/orvendi/dp.spr"))));
}

// A proxy that took the connection and then went quiet is not one that could not be reached.
void TestHttp::silentProxyIsNamed()
{
    // The test server stands in for the proxy.
    HttpClient client(m_control, quickSettings());
    client.setProxy({QStringLiteral("127.0.0.1"), m_server.port(), false, {}, {}});
    QCOMPARE(errorOf([&] { client.get(QStringLiteral("http://update.invalid/quiet"), target()); }),
             QStringLiteral("Прокси-сервер %1 принял подключение, но ответ сервера "
                            "update.invalid:80 перестал поступать: данных не было 1 с.")
                 .arg(m_server.hostAndPort()));
}

void TestHttp::ignoresEnvironmentProxies()
{
    const QByteArray dead = QStringLiteral("http://127.0.0.1:%1").arg(freeLoopbackPort()).toUtf8();
    EnvironmentOverride environment;
    for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
        environment.set(name, dead);
    environment.set("no_proxy", "*");
    environment.set("NO_PROXY", "*");

    // Direct, although the environment names a proxy that is not there.
    HttpClient direct(m_control);
    direct.get(m_server.url(QStringLiteral("/files/orvendi/dp.spr")), target());
    QCOMPARE(m_server.requests().last().line, QStringLiteral("GET /files/orvendi/dp.spr HTTP/1.1"));

    // Through the configured proxy, although no_proxy exempts every host.
    HttpClient proxied(m_control);
    proxied.setProxy({QStringLiteral("127.0.0.1"), m_server.port(), false, {}, {}});
    proxied.get(QStringLiteral("http://update.invalid/files/orvendi/dp.spr"), target());
    QCOMPARE(m_server.requests().last().line,
             QStringLiteral("GET http://update.invalid/files/orvendi/dp.spr HTTP/1.1"));
}

void TestHttp::proxyDemandsCredentials_data()
{
    QTest::addColumn<bool>("basicCredentials");
    QTest::addColumn<QString>("password");
    // Empty: the request passes; otherwise the status tinyproxy refuses it with.
    QTest::addColumn<QString>("refusal");
    // What the user is told to do about it.
    QTest::addColumn<QString>("advice");
    QTest::newRow("flag on") << true << QStringLiteral("pass") << QString() << QString();
    QTest::newRow("flag off")
        << false << QStringLiteral("pass") << QStringLiteral("407 Proxy Authentication Required")
        << QStringLiteral("Прокси-сервер %1 требует имя пользователя и пароль (%2). Отметьте "
                          "«Требуется имя и пароль» и укажите их в «Настройки → Настройки "
                          "соединения».");
    QTest::newRow("wrong password")
        << true << QStringLiteral("wrong") << QStringLiteral("401 Unauthorized")
        << QStringLiteral("Прокси-сервер %1 не принял имя пользователя или пароль (%2). "
                          "Проверьте их в «Настройки → Настройки соединения».");
}

void TestHttp::proxyDemandsCredentials()
{
    QFETCH(bool, basicCredentials);
    QFETCH(QString, password);
    QFETCH(QString, refusal);
    QFETCH(QString, advice);
    ProxyTestServer proxy;
    QVERIFY2(proxy.start(QStringLiteral("user"), QStringLiteral("pass")),
             qPrintable(proxy.errorString()));
    HttpClient client(m_control);
    client.setProxy({QStringLiteral("127.0.0.1"), proxy.port(), basicCredentials,
                     QStringLiteral("user"), password});
    const QString url = m_server.url(QStringLiteral("/files/orvendi/price.arc"));
    const QString error = errorOf([&] { client.get(url, target()); });
    if (refusal.isEmpty()) {
        QCOMPARE(error, QString());
        QCOMPARE(readBytes(target()), m_big);
        QCOMPARE(m_server.requests().size(), 1);
    } else {
        // Told as the proxy's refusal with tinyproxy's own status line, and the request never
        // reached the server.
        const QRegularExpressionMatch status =
            QRegularExpression(QStringLiteral("\\((HTTP/1\\.[01] ") + refusal +
                               QStringLiteral(")\\)"))
                .match(error);
        QVERIFY2(status.hasMatch(), qPrintable(error));
        QCOMPARE(error,
                 advice.arg(QStringLiteral("127.0.0.1:%1").arg(proxy.port()), status.captured(1)));
        QVERIFY(m_server.requests().isEmpty());
        QVERIFY(!error.contains(password));
    }

    // The proxy gone: the message names it.
    const int port = proxy.port();
    proxy.stop();
    QCOMPARE(errorOf([&] { client.get(url, target()); }),
             QStringLiteral("Нет связи с прокси-сервером 127.0.0.1:%1: подключение не "
                            "установлено.")
                 .arg(port));
}

void TestHttp::credentialsOnlyWithTheFlag_data()
{
    QTest::addColumn<bool>("basicCredentials");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::newRow("off") << false << QStringLiteral("user") << QStringLiteral("pass");
    QTest::newRow("on") << true << QStringLiteral("user") << QStringLiteral("pass");
    QTest::newRow("on, Cyrillic and a colon")
        << true << QStringLiteral("Иван") << QStringLiteral("па:роль ё");
    QTest::newRow("on, empty password") << true << QStringLiteral("user") << QString();
}

void TestHttp::credentialsOnlyWithTheFlag()
{
    QFETCH(bool, basicCredentials);
    QFETCH(QString, user);
    QFETCH(QString, password);
    // The test server stands in for the proxy and shows what the client sent to it.
    HttpClient client(m_control);
    client.setProxy(
        {QStringLiteral("127.0.0.1"), m_server.port(), basicCredentials, user, password});
    const QString url = QStringLiteral("http://update.invalid/files/orvendi/dp.spr");
    client.get(url, target());
    client.get(url, target());

    const QList<RecordedRequest> requests = m_server.requests();
    QCOMPARE(requests.size(), 2);
    for (const RecordedRequest& request : requests) {
        QCOMPARE(request.line, QStringLiteral("GET %1 HTTP/1.1").arg(url));
        QVERIFY(!request.hasHeader(QStringLiteral("Authorization")));
        if (basicCredentials) {
            const QByteArray pair = (user + QLatin1Char(':') + password).toUtf8();
            QCOMPARE(request.header(QStringLiteral("Proxy-Authorization")),
                     QStringLiteral("Basic ") + QString::fromLatin1(pair.toBase64()));
        } else {
            QVERIFY(!request.hasHeader(QStringLiteral("Proxy-Authorization")));
        }
    }
}

QTEST_GUILESS_MAIN(TestHttp)
#include "tst_http.moc"
