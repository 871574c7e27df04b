#include "net/PriceListUpdate.h"

#include "catalogue/DbfTable.h"
#include "config/Configuration.h"
#include "net/UnpackArchive.h"
#include "platform/AtomicFile.h"
#include "platform/LocaleFormat.h"

#include <QDir>
#include <QTemporaryFile>

#include <array>
#include <utility>

namespace kv {
namespace {

const QString kSection = QStringLiteral("OptionsConnect");
const QString kNewsFile = QStringLiteral("news.spr");

QString connectionSetting(const QString& dataDir, const char* key)
{
    return readSetting(dataDir, kSection, QString::fromLatin1(key), {});
}

// A temporary file beside the target, so the final rename stays on one file system.
std::unique_ptr<QTemporaryFile> temporaryBeside(const QString& target)
{
    auto file = std::make_unique<QTemporaryFile>(target + QStringLiteral(".XXXXXX.part"));
    if (!file->open())
        throw Error(QStringLiteral("Не удалось создать файл рядом с %1: %2")
                        .arg(QDir::toNativeSeparators(target), file->errorString()));
    file->close();
    return file;
}

} // namespace

std::optional<HttpProxy> readUpdateProxy(const QString& dataDir, SecretProtector& secrets)
{
    if (!isFlagOn(connectionSetting(dataDir, "FlagPr")))
        return std::nullopt;
    HttpProxy proxy;
    proxy.basicCredentials = isFlagOn(connectionSetting(dataDir, "FlagPrAu"));
    proxy.host = connectionSetting(dataDir, "HostH");
    const QString port = connectionSetting(dataDir, "PortH");
    try {
        proxy.port = parseInteger(port);
    } catch (const Error& notANumber) {
        throw Error(QStringLiteral("Порт прокси-сервера в настройках задан неверно: %1")
                        .arg(notANumber.message()));
    }
    proxy.user = connectionSetting(dataDir, "UnameH");
    proxy.password = readProxyPassword(dataDir, secrets);
    return proxy;
}

QString updateFileUrl(const QString& server, const QString& fileName)
{
    return QStringLiteral("http://") + server + QStringLiteral("/files/orvendi/") + fileName;
}

PriceListUpdate::PriceListUpdate(QString folder, QString tableName)
    : m_folder(std::move(folder)), m_tableName(std::move(tableName))
{
}

PriceListUpdate::~PriceListUpdate() = default;

QString PriceListUpdate::tablePath() const
{
    return m_folder + m_tableName + QStringLiteral(".dbf");
}

void PriceListUpdate::download(HttpClient& client, const QString& server)
{
    try {
        m_news = fetch(client, server, kNewsFile);
        m_stamp = fetch(client, server, QString::fromLatin1(kStampFile));
        m_archive = fetch(client, server, m_tableName + QStringLiteral(".arc"));
        m_table = inflateTable(m_archive->fileName());
    } catch (const TransferCancelled&) {
        discardDownloads();
        throw;
    } catch (const Error& failure) {
        discardDownloads();
        throw Error(failure.message() +
                    QStringLiteral("\nПрайс-лист не обновлён: прежний прайс-лист, его версия и "
                                   "новости оставлены."));
    }
}

// Nothing of a failed update stays behind.
void PriceListUpdate::discardDownloads()
{
    m_news.reset();
    m_stamp.reset();
    m_archive.reset();
    m_table.reset();
}

std::unique_ptr<QTemporaryFile> PriceListUpdate::fetch(HttpClient& client, const QString& server,
                                                       const QString& fileName)
{
    auto file = temporaryBeside(m_folder + fileName);
    try {
        client.get(updateFileUrl(server, fileName), file->fileName());
    } catch (const TransferCancelled&) {
        throw;
    } catch (const Error& failure) {
        throw Error(QStringLiteral("Не удалось загрузить %1: %2").arg(fileName, failure.message()));
    }
    return file;
}

std::unique_ptr<QTemporaryFile> PriceListUpdate::inflateTable(const QString& archivePath)
{
    auto table = temporaryBeside(tablePath());
    const QString archiveName = m_tableName + QStringLiteral(".arc");
    UnpackArchive(archivePath, archiveName, table->fileName(),
                  m_tableName + QStringLiteral(".dbf"));
    try {
        const DbfTable opens(table->fileName());
    } catch (const Error&) {
        throw Error(QStringLiteral("Загруженный прайс-лист %1 не является таблицей dBASE.")
                        .arg(archiveName));
    }
    return table;
}

void PriceListUpdate::install()
{
    const std::array<std::pair<QTemporaryFile*, QString>, 4> replacements{{
        {m_table.get(), tablePath()},
        {m_archive.get(), m_folder + m_tableName + QStringLiteral(".arc")},
        {m_news.get(), m_folder + kNewsFile},
        {m_stamp.get(), m_folder + QString::fromLatin1(kStampFile)},
    }};
    // A file that cannot be replaced is found before anything is, so the list stays whole.
    for (const auto& [download, target] : replacements) {
        try {
            requireReplaceable(target);
        } catch (const Error&) {
            throw Error(QStringLiteral("Прайс-лист не установлен: файл %1 нельзя заменить (он "
                                       "защищён от записи). Прежний прайс-лист оставлен.")
                            .arg(QDir::toNativeSeparators(target)));
        }
    }
    for (const auto& [download, target] : replacements)
        replaceFileDurably(download->fileName(), target);
}

} // namespace kv
