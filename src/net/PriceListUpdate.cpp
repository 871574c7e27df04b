#include "net/PriceListUpdate.h"

#include "catalogue/DbfTable.h"
#include "config/Configuration.h"
#include "net/UnpackArchive.h"
#include "platform/AtomicFile.h"
#include "platform/LocaleFormat.h"

#include <QTemporaryFile>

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
        throw unableToWrite(target);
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
    } catch (...) {
        // Nothing of a failed update stays behind.
        m_news.reset();
        m_stamp.reset();
        m_archive.reset();
        m_table.reset();
        throw;
    }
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
    replaceFileDurably(m_table->fileName(), tablePath());
    replaceFileDurably(m_archive->fileName(), m_folder + m_tableName + QStringLiteral(".arc"));
    replaceFileDurably(m_news->fileName(), m_folder + kNewsFile);
    replaceFileDurably(m_stamp->fileName(), m_folder + QString::fromLatin1(kStampFile));
}

} // namespace kv
