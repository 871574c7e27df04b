#include "net/PriceListUpdate.h"

#include "catalogue/CatalogueFields.h"
#include "catalogue/PriceTable.h"
#include "config/Configuration.h"
#include "net/UnpackArchive.h"
#include "net/UpdateJournal.h"
#include "platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <unistd.h>
#include <utility>

namespace kv {
namespace {

const QString kNewsFile = QStringLiteral("news.spr");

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

// The inflated table as inflateArchive writes it, through write(2) itself, so that a failed
// write or close keeps its errno and a full disk can be told as one.
class WrittenFile : public QIODevice
{
public:
    explicit WrittenFile(const QString& path) : m_path(QFile::encodeName(path)) {}
    ~WrittenFile() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    bool open(OpenMode mode) override
    {
        m_fd = ::open(m_path.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (m_fd < 0) {
            m_failure = errno;
            throw unableToWrite(QFile::decodeName(m_path), m_failure);
        }
        return QIODevice::open(mode);
    }
    void close() override
    {
        if (m_fd >= 0 && ::close(m_fd) != 0 && m_failure == 0)
            m_failure = errno;
        m_fd = -1;
        QIODevice::close();
    }
    // The errno of the first failure; 0 while there is none.
    int failure() const { return m_failure; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        qint64 done = 0;
        while (done < size) {
            const ssize_t written = ::write(m_fd, data + done, static_cast<size_t>(size - done));
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                m_failure = errno;
                setErrorString(qt_error_string(m_failure));
                return -1;
            }
            done += written;
        }
        return done;
    }

private:
    QByteArray m_path;
    int m_fd = -1;
    int m_failure = 0;
};

} // namespace

QString updateFileUrl(const QString& server, const QString& fileName)
{
    return QStringLiteral("http://") + server + QStringLiteral("/files/orvendi/") + fileName;
}

PriceListUpdate::PriceListUpdate(QString folder, QString tableName, QString priceColumn)
    : m_folder(std::move(folder)), m_tableName(std::move(tableName)),
      m_priceColumn(std::move(priceColumn))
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
        // An update cut short before finishes first, so that this one starts from a whole list.
        completeInterruptedUpdate(m_folder, m_tableName);
        m_news = fetch(client, server, kNewsFile, kMaxNewsBytes);
        m_stamp = fetch(client, server, QString::fromLatin1(kStampFile), kMaxStampBytes);
        // The archive may be as large as the client takes any download.
        m_archive = fetch(client, server, m_tableName + QStringLiteral(".arc"),
                          std::numeric_limits<qint64>::max());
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
                                                       const QString& fileName, qint64 maxBytes)
{
    auto file = temporaryBeside(m_folder + fileName);
    try {
        client.get(updateFileUrl(server, fileName), file->fileName(), maxBytes);
    } catch (const TransferCancelled&) {
        throw;
    } catch (const Error& failure) {
        // The temporary copy has a name of its own that the user never needs to see.
        QString reason = failure.message();
        reason.replace(QDir::toNativeSeparators(file->fileName()),
                       QDir::toNativeSeparators(m_folder + fileName));
        throw Error(QStringLiteral("Не удалось загрузить %1: %2").arg(fileName, reason));
    }
    return file;
}

std::unique_ptr<QTemporaryFile> PriceListUpdate::inflateTable(const QString& archivePath)
{
    auto table = temporaryBeside(tablePath());
    const QString archiveName = m_tableName + QStringLiteral(".arc");
    const QString tableName = m_tableName + QStringLiteral(".dbf");
    QFile archive(archivePath);
    if (!archive.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw Error(QStringLiteral("Не удалось открыть архив «%1»: %2")
                        .arg(archiveName, archive.errorString()));
    WrittenFile inflated(table->fileName());
    try {
        inflated.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
        inflateArchive(archive, archiveName, inflated, tableName);
        inflated.close();
    } catch (const Error&) {
        if (inflated.failure() != 0)
            throw tableWriteFailure(inflated.failure());
        throw;
    }
    if (inflated.failure() != 0)
        throw tableWriteFailure(inflated.failure());
    requireCatalogueTable(table->fileName());
    return table;
}

Error PriceListUpdate::tableWriteFailure(int errorNumber) const
{
    // A full disk, or a file larger than the user may write, is told as the program tells it
    // of every file, with the table the user knows; anything else in the system's own words.
    if (errorNumber == ENOSPC || errorNumber == EDQUOT || errorNumber == EFBIG)
        return unableToWrite(tablePath(), errorNumber);
    return Error(QStringLiteral("Не удалось записать таблицу «%1»: %2")
                     .arg(m_tableName + QStringLiteral(".dbf"), qt_error_string(errorNumber)));
}

// The new table replaces the old one only when the catalogue can show it: it opens through
// the catalogue's own reader, with its checks of what a price list can be, and holds every
// field the catalogue reads.
void PriceListUpdate::requireCatalogueTable(const QString& inflatedPath) const
{
    const QString archiveName = m_tableName + QStringLiteral(".arc");
    const QString tableName = m_tableName + QStringLiteral(".dbf");
    const QString refused = QStringLiteral("Загруженный прайс-лист %1 не принят").arg(archiveName);
    QStringList missing;
    try {
        const PriceTable opened(inflatedPath);
        missing = missingCatalogueFields(opened.dbf(), m_priceColumn);
    } catch (const Error& failure) {
        // The reader names the temporary copy; the user knows the table.
        QString reason = failure.message();
        reason.replace(QFileInfo(inflatedPath).fileName(), tableName);
        throw Error(refused + QStringLiteral(". ") + reason);
    }
    if (!missing.isEmpty())
        throw Error(refused +
                    QStringLiteral(": в таблице %1 нет полей, которые нужны каталогу: %2.")
                        .arg(tableName, missing.join(QStringLiteral(", "))));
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
    // The downloads are made durable and named in the journal before the first rename, so a
    // crash between the renames is rolled forward at the next start (completeInterruptedUpdate)
    // and the stamp always names the table in place.
    QList<UpdateRename> renames;
    try {
        for (const auto& [download, target] : replacements) {
            syncFileToDisk(download->fileName());
            renames.append(
                {QFileInfo(download->fileName()).fileName(), QFileInfo(target).fileName()});
        }
        writeUpdateJournal(m_folder, renames, tablePath());
    } catch (const Error& failure) {
        throw Error(failure.message() +
                    QStringLiteral("\nПрайс-лист не установлен: прежний прайс-лист, его версия и "
                                   "новости оставлены."));
    }
    for (const auto& [download, target] : replacements)
        download->setAutoRemove(false);
    try {
        for (const auto& [download, target] : replacements)
            replaceFileDurably(download->fileName(), target);
        removeUpdateJournal(m_folder);
    } catch (const Error& failure) {
        throw Error(failure.message() +
                    QStringLiteral("\nПрайс-лист установлен не полностью; установка будет "
                                   "завершена при следующем запуске программы."));
    }
}

} // namespace kv
