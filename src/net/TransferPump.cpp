#include "net/TransferPump.h"

#include "net/CurlLibrary.h"
#include "net/TransferControl.h"

#include <QCoreApplication>
#include <QDir>

#include <cerrno>

namespace kv {
namespace {

// Longest single wait for the network, so pending events never wait longer than this.
constexpr int kSliceMs = 250;
constexpr int kWaitsForCancel = 8;

[[noreturn]] void throwMultiFailure(CURLMcode code)
{
    throw Error(QStringLiteral("Сбой сетевого обмена (внутренняя ошибка %1).").arg(int(code)));
}

qint64 seconds(std::chrono::milliseconds duration)
{
    return std::max<qint64>(1, std::chrono::ceil<std::chrono::seconds>(duration).count());
}

// Whether the transfer got as far as a standing connection that carried its request.
bool reachedPeer(CURL* easy)
{
    curl_off_t connectTime = 0;
    long requestSize = 0;
    getInfo<CURLINFO_CONNECT_TIME_T>(easy, &connectTime);
    getInfo<CURLINFO_REQUEST_SIZE>(easy, &requestSize);
    return connectTime > 0 || requestSize > 0;
}

// Asked by curl throughout a transfer: a cancel makes the transfer fail at once. Removed while
// it has not failed, a transfer would be ended properly, and for SMTP that is a "." that
// completes the mail.
int onProgress(void* control, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<TransferControl*>(control)->isCancelled() ? 1 : 0;
}

QString headersTooLongText(const QString& server)
{
    return QStringLiteral("Сервер %1 прислал ответ с недопустимо длинными заголовками: такой ответ "
                          "не удалось разобрать.")
        .arg(server);
}

} // namespace

TransferCancelled::TransferCancelled() : Error(QStringLiteral("Передача прервана.")) {}

TransferPump::TransferPump(TransferControl& control, const TransferSettings& settings)
    : m_control(control), m_settings(settings)
{
    // The first pump loads and initialises libcurl, on the UI thread.
    m_multi = curlLibrary().multiInit();
    if (!m_multi)
        throwMultiFailure(CURLM_OUT_OF_MEMORY);
}

TransferPump::~TransferPump()
{
    curlLibrary().multiCleanup(m_multi);
}

CURLcode TransferPump::run(CURL* easy)
{
    if (m_running)
        throw Error(QStringLiteral("Предыдущий обмен по сети ещё не закончен."));
    if (m_control.isCancelled())
        throw TransferCancelled();

    setOption<CURLOPT_NOSIGNAL>(easy, 1L);
    setOption<CURLOPT_CONNECTTIMEOUT_MS>(easy, long(m_settings.connectTimeout.count()));
    setOption<CURLOPT_LOW_SPEED_LIMIT>(easy, 1L);
    setOption<CURLOPT_LOW_SPEED_TIME>(easy, long(m_settings.stallTimeout.count()));
    setOption<CURLOPT_NOPROGRESS>(easy, 0L);
    setOption<CURLOPT_XFERINFOFUNCTION>(easy, &onProgress);
    setOption<CURLOPT_XFERINFODATA>(easy, &m_control);

    const CURLMcode added = curlLibrary().multiAddHandle(m_multi, easy);
    if (added != CURLM_OK)
        throwMultiFailure(added);
    // Detaching ends a transfer still under way and closes its connection; a finished one
    // leaves its connection in the pump for the next transfer.
    struct Attached
    {
        TransferPump& pump;
        CURL* easy;
        ~Attached()
        {
            curlLibrary().multiRemoveHandle(pump.m_multi, easy);
            pump.m_running = false;
        }
    } attached{*this, easy};
    m_running = true;

    const CurlFunctions& curl = curlLibrary();
    int waitsSinceCancel = 0;
    for (;;) {
        int running = 0;
        const CURLMcode performed = curl.multiPerform(m_multi, &running);
        if (performed != CURLM_OK)
            throwMultiFailure(performed);
        int queued = 0;
        while (CURLMsg* message = curl.multiInfoRead(m_multi, &queued)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
                if (message->data.result == CURLE_ABORTED_BY_CALLBACK)
                    throw TransferCancelled();
                return message->data.result;
            }
        }
        const CURLMcode polled = curl.multiPoll(m_multi, nullptr, 0, kSliceMs, nullptr);
        if (polled != CURLM_OK)
            throwMultiFailure(polled);
        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
        // The progress callback ends a cancelled transfer within a wait or two; should curl
        // not ask it, the transfer is dropped all the same.
        if (m_control.isCancelled() && ++waitsSinceCancel > kWaitsForCancel)
            throw TransferCancelled();
    }
}

QString TransferPump::peerName(const QString& host, int port)
{
    const bool ipv6Literal = host.count(QLatin1Char(':')) > 1 &&
                             !host.startsWith(QLatin1Char('[')) &&
                             !host.contains(QLatin1String("://"));
    const QString shown = ipv6Literal ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    return shown + QLatin1Char(':') + QString::number(port);
}

QString TransferPump::failureText(CURL* easy, CURLcode code, const TransferPeer& peer) const
{
    // Until a connection stands, the peer is the proxy when there is one.
    const bool viaProxy = !peer.proxy.isEmpty();
    const QString firstHop = viaProxy ? QStringLiteral("прокси-сервером ") + peer.proxy
                                      : QStringLiteral("сервером ") + peer.server;
    const QString& server = peer.server;
    switch (code) {
    case CURLE_COULDNT_RESOLVE_PROXY:
        return QStringLiteral("Нет связи с прокси-сервером %1: такой адрес не найден.")
            .arg(peer.proxy);
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("Нет связи с сервером %1: такой адрес не найден.").arg(server);
    case CURLE_COULDNT_CONNECT:
        return QStringLiteral("Нет связи с %1: подключение не установлено.").arg(firstHop);
    case CURLE_OPERATION_TIMEDOUT:
        if (!reachedPeer(easy))
            return QStringLiteral("Нет связи с %1: подключение не установлено за %2 с.")
                .arg(firstHop)
                .arg(seconds(m_settings.connectTimeout));
        // Connected and then silent: no failure to connect, whichever of the two went quiet.
        if (viaProxy)
            return QStringLiteral("Прокси-сервер %1 принял подключение, но ответ сервера %2 "
                                  "перестал поступать: данных не было %3 с.")
                .arg(peer.proxy, server)
                .arg(m_settings.stallTimeout.count());
        return QStringLiteral("Сервер %1 принял подключение, но перестал отвечать: данные не "
                              "поступали %2 с.")
            .arg(server)
            .arg(m_settings.stallTimeout.count());
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
        return QStringLiteral("Связь с сервером %1 прервалась до конца передачи.").arg(server);
    case CURLE_GOT_NOTHING:
        return QStringLiteral("Сервер %1 закрыл соединение, ничего не ответив.").arg(server);
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
        return QStringLiteral("Сервер %1 прислал ответ, который не удалось разобрать.").arg(server);
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        return QStringLiteral("Неверный адрес сервера %1.").arg(server);
    case CURLE_LOGIN_DENIED:
        return QStringLiteral("Сервер %1 не принял имя пользователя или пароль.").arg(server);
    case CURLE_WRITE_ERROR:
        return QStringLiteral("Не удалось сохранить данные, полученные от сервера %1.").arg(server);
    case CURLE_READ_ERROR:
        return QStringLiteral("Не удалось прочитать данные для отправки на сервер %1.").arg(server);
    case CURLE_OUT_OF_MEMORY:
        // Once the request has gone out, curl says this of an answer whose headers are beyond
        // its limits (newer versions say CURLE_TOO_LARGE), not of our memory.
        if (easy && reachedPeer(easy))
            return headersTooLongText(server);
        return QStringLiteral("Недостаточно памяти для обмена с сервером %1.").arg(server);
#if LIBCURL_VERSION_NUM >= 0x080600
    case CURLE_TOO_LARGE:
        return headersTooLongText(server);
#endif
    default:
        return QStringLiteral("Обмен с сервером %1 не удался (ошибка сети %2).")
            .arg(server)
            .arg(int(code));
    }
}

QString TransferPump::fileWriteFailureText(const QString& path, int errorNumber)
{
    QString reason;
    switch (errorNumber) {
    case ENOSPC:
    case EDQUOT:
        reason = QStringLiteral("на диске не осталось места");
        break;
    case EACCES:
    case EPERM:
        reason = QStringLiteral("нет права на запись");
        break;
    case EROFS:
        reason = QStringLiteral("диск доступен только для чтения");
        break;
    case ENOENT:
    case ENOTDIR:
        reason = QStringLiteral("нет такой папки");
        break;
    case EISDIR:
        reason = QStringLiteral("это папка");
        break;
    case EFBIG:
        reason = QStringLiteral("превышен допустимый для пользователя размер файла");
        break;
    case 0:
        break;
    default:
        reason = qt_error_string(errorNumber);
        break;
    }
    const QString file = QDir::toNativeSeparators(path);
    if (reason.isEmpty())
        return QStringLiteral("Не удалось записать файл %1.").arg(file);
    return QStringLiteral("Не удалось записать файл %1: %2.").arg(file, reason);
}

QString TransferPump::statusFailureText(const TransferPeer& peer, const QString& statusLine,
                                        long status)
{
    if (!statusLine.isEmpty())
        return statusLine;
    return QStringLiteral("Сервер %1 ответил кодом %2.").arg(peer.server).arg(status);
}

QString TransferPump::tooLargeText(const TransferPeer& peer, qint64 limit)
{
    constexpr qint64 kKiB = 1024;
    constexpr qint64 kMiB = 1024 * kKiB;
    QString size;
    if (limit >= kMiB && limit % kMiB == 0)
        size = QStringLiteral("%1 МБ").arg(limit / kMiB);
    else if (limit >= kKiB && limit % kKiB == 0)
        size = QStringLiteral("%1 КБ").arg(limit / kKiB);
    else
        size = QStringLiteral("%1 байт").arg(limit);
    return QStringLiteral("Сервер %1 прислал больше данных, чем допустимо (%2).")
        .arg(peer.server, size);
}

} // namespace kv
