#include "net/HttpClient.h"

#include "net/CurlLibrary.h"
#include "net/TransferControl.h"

#include <QFile>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <unistd.h>

namespace kv {
namespace {

// The status line is the server's text shown to the user: kept short and printable.
constexpr qsizetype kMaxStatusLine = 200;

struct EasyDeleter
{
    void operator()(CURL* easy) const { curlLibrary().easyCleanup(easy); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

bool isSuccess(long status)
{
    return status >= 200 && status < 300;
}

// One GET in flight: the target file and what the callbacks learnt. The callbacks run inside
// curl, so they never throw; they record the trouble and return a short count to stop curl.
struct Download
{
    CURL* easy = nullptr;
    int fd = -1;
    qint64 limit = 0;
    qint64 written = 0;
    int writeErrno = 0;
    bool tooLarge = false;
    QByteArray statusLine;

    ~Download()
    {
        if (fd >= 0)
            ::close(fd);
    }

    // Writes all of data, or records errno and returns false.
    bool writeAll(const char* data, size_t size)
    {
        while (size > 0) {
            const ssize_t done = ::write(fd, data, size);
            if (done < 0) {
                if (errno == EINTR)
                    continue;
                writeErrno = errno;
                return false;
            }
            data += done;
            size -= size_t(done);
        }
        return true;
    }

    QString statusText() const
    {
        QString text = QString::fromUtf8(statusLine);
        for (QChar& c : text) {
            if (c.category() == QChar::Other_Control)
                c = QLatin1Char('?');
        }
        return text;
    }
};

// 407 is the proxy's refusal. Some proxies (tinyproxy) answer wrong credentials with 401; the
// update server itself asks for none, so through a proxy that was sent credentials a 401 is
// taken for the proxy's too.
bool refusedByProxy(long status, bool credentialsSent)
{
    return status == 407 || (status == 401 && credentialsSent);
}

QString proxyRefusalText(const QString& proxy, const QString& statusLine, bool credentialsSent)
{
    if (credentialsSent)
        return QStringLiteral("Прокси-сервер %1 не принял имя пользователя или пароль (%2). "
                              "Проверьте их в «Настройки → Настройки соединения».")
            .arg(proxy, statusLine);
    return QStringLiteral("Прокси-сервер %1 требует имя пользователя и пароль (%2). Отметьте "
                          "«Требуется имя и пароль» и укажите их в «Настройки → Настройки "
                          "соединения».")
        .arg(proxy, statusLine);
}

size_t onHeader(char* data, size_t size, size_t count, void* user)
{
    auto* download = static_cast<Download*>(user);
    const size_t length = size * count;
    const QByteArrayView line(data, qsizetype(length));
    // Each response starts with its status line; a later one (after a proxy's answer) wins.
    if (line.startsWith("HTTP/")) {
        QByteArray status = line.first(std::min(line.size(), kMaxStatusLine)).toByteArray();
        while (status.endsWith('\n') || status.endsWith('\r'))
            status.chop(1);
        download->statusLine = status;
    }
    return length;
}

size_t onBody(char* data, size_t size, size_t count, void* user)
{
    auto* download = static_cast<Download*>(user);
    const size_t length = size * count;
    long status = 0;
    getInfo<CURLINFO_RESPONSE_CODE>(download->easy, &status);
    // The body of a failure is the server's error page, not the file: stop at once.
    if (!isSuccess(status))
        return 0;
    if (download->written + qint64(length) > download->limit) {
        download->tooLarge = true;
        return 0;
    }
    if (!download->writeAll(data, length))
        return 0;
    download->written += qint64(length);
    return length;
}

} // namespace

struct HttpClient::Private
{
    Private(TransferControl& control, const TransferSettings& settings) : pump(control, settings) {}

    TransferPump pump;
    std::optional<HttpProxy> proxy;
};

HttpClient::HttpClient(TransferControl& control, const TransferSettings& settings)
    : d(std::make_unique<Private>(control, settings))
{
}

HttpClient::~HttpClient() = default;

void HttpClient::setProxy(const HttpProxy& proxy)
{
    if (proxy.host.trimmed().isEmpty())
        throw Error(QStringLiteral("В настройках соединения не указан адрес прокси-сервера."));
    if (proxy.port < 1 || proxy.port > 65535)
        throw Error(QStringLiteral("Порт прокси-сервера %1 вне допустимых пределов (1-65535).")
                        .arg(proxy.port));
    d->proxy = proxy;
    d->proxy->host = proxy.host.trimmed();
}

void HttpClient::get(const QString& url, const QString& filePath)
{
    get(url, filePath, d->pump.settings().maxDownloadBytes);
}

void HttpClient::get(const QString& url, const QString& filePath, qint64 maxBytes)
{
    const QUrl address(url, QUrl::StrictMode);
    if (!address.isValid() || address.scheme() != QLatin1String("http") || address.host().isEmpty())
        throw Error(QStringLiteral("Неверный адрес для загрузки: %1")
                        .arg(address.toDisplayString(QUrl::RemoveUserInfo)));
    TransferPeer peer;
    peer.server = TransferPump::peerName(address.host(), address.port(80));
    if (d->proxy)
        peer.proxy = TransferPump::peerName(d->proxy->host, d->proxy->port);

    Download download;
    download.limit = std::min(maxBytes, d->pump.settings().maxDownloadBytes);
    download.fd = ::open(QFile::encodeName(filePath).constData(),
                         O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (download.fd < 0)
        throw Error(TransferPump::fileWriteFailureText(filePath, errno));

    const EasyHandle handle(curlLibrary().easyInit());
    if (!handle)
        throw Error(d->pump.failureText(nullptr, CURLE_OUT_OF_MEMORY, peer));
    CURL* easy = handle.get();
    download.easy = easy;

    const QByteArray encodedUrl = address.toEncoded();
    setOption<CURLOPT_URL>(easy, encodedUrl.constData());
    setOption<CURLOPT_PROTOCOLS_STR>(easy, "http");
    setOption<CURLOPT_REDIR_PROTOCOLS_STR>(easy, "http");
    setOption<CURLOPT_HTTP_VERSION>(easy, long(CURL_HTTP_VERSION_1_1));
    setOption<CURLOPT_FOLLOWLOCATION>(easy, 0L);
    setOption<CURLOPT_USERAGENT>(easy, "Kvaltor");
    setOption<CURLOPT_MAXFILESIZE_LARGE>(easy, curl_off_t(download.limit));
    setOption<CURLOPT_HEADERFUNCTION>(easy, &onHeader);
    setOption<CURLOPT_HEADERDATA>(easy, &download);
    setOption<CURLOPT_WRITEFUNCTION>(easy, &onBody);
    setOption<CURLOPT_WRITEDATA>(easy, &download);

    // curl copies every string option, so these may go out of scope after the setopt calls.
    if (d->proxy) {
        const QByteArray host = d->proxy->host.toUtf8();
        setOption<CURLOPT_PROXY>(easy, host.constData());
        setOption<CURLOPT_PROXYPORT>(easy, long(d->proxy->port));
        setOption<CURLOPT_PROXYTYPE>(easy, long(CURLPROXY_HTTP));
        // An empty list: every host goes through the proxy, whatever no_proxy says.
        setOption<CURLOPT_NOPROXY>(easy, "");
        if (d->proxy->basicCredentials) {
            // Basic alone, so the credentials go with the first request, not after a 407.
            const QByteArray user = d->proxy->user.toUtf8();
            QByteArray password = d->proxy->password.toUtf8();
            setOption<CURLOPT_PROXYAUTH>(easy, long(CURLAUTH_BASIC));
            setOption<CURLOPT_PROXYUSERNAME>(easy, user.constData());
            setOption<CURLOPT_PROXYPASSWORD>(easy, password.constData());
            password.fill('\0');
        }
    } else {
        // Empty, not unset: unset, curl would take http_proxy from the environment.
        setOption<CURLOPT_PROXY>(easy, "");
    }

    const CURLcode code = d->pump.run(easy);

    if (download.writeErrno != 0)
        throw Error(TransferPump::fileWriteFailureText(filePath, download.writeErrno));
    if (download.tooLarge || code == CURLE_FILESIZE_EXCEEDED)
        throw Error(TransferPump::tooLargeText(peer, download.limit));
    long status = 0;
    getInfo<CURLINFO_RESPONSE_CODE>(easy, &status);
    if (status != 0 && !isSuccess(status)) {
        const QString statusText =
            TransferPump::statusFailureText(peer, download.statusText(), status);
        if (d->proxy && refusedByProxy(status, d->proxy->basicCredentials))
            throw Error(proxyRefusalText(peer.proxy, statusText, d->proxy->basicCredentials));
        throw Error(statusText);
    }
    if (code != CURLE_OK)
        throw Error(d->pump.failureText(easy, code, peer));

    const int fd = std::exchange(download.fd, -1);
    if (::close(fd) != 0)
        throw Error(TransferPump::fileWriteFailureText(filePath, errno));
}

} // namespace kv
