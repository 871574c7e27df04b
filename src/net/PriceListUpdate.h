#pragma once

#include "net/HttpClient.h"
#include "net/RtfReader.h"

#include <QString>

#include <memory>

class QTemporaryFile;

namespace kv {

// The largest news and stamp an update takes: the news view reads no more than this of the
// news, and a stamp is two short values.
inline constexpr qint64 kMaxNewsBytes = kMaxRtfInput;
inline constexpr qint64 kMaxStampBytes = 64 * 1024;

// The address of a file in the distributor's update folder: "http://" + server + path.
QString updateFileUrl(const QString& server, const QString& fileName);

// Fetches the news, the stamp and the packed price table from the distributor and installs
// them all or nothing. download() fetches the three files into temporary files beside their
// targets, the news and the stamp no larger than kMaxNewsBytes and kMaxStampBytes, and
// inflates the archive into a temporary table that must open as the catalogue opens its table
// and hold every field the catalogue shows with the price column; install() then replaces the
// table, the archive, the news and the stamp by rename, the stamp last, so it never names a price
// list that is not in place. The renames are named first in a journal (net/UpdateJournal.h), so a
// crash between them is rolled forward at the next start or update. Whatever fails before the first
// rename, the files installed before stay as they were, and the temporary files go with this
// object.
class PriceListUpdate
{
public:
    // folder: where the files live, with a trailing separator; tableName: PriceTableName;
    // priceColumn: the price field the catalogue shows (PriceColumn).
    PriceListUpdate(QString folder, QString tableName, QString priceColumn);
    ~PriceListUpdate();
    PriceListUpdate(const PriceListUpdate&) = delete;
    PriceListUpdate& operator=(const PriceListUpdate&) = delete;

    // First completes an update cut short before (completeInterruptedUpdate). Throws Error
    // naming the file that failed ("Не удалось загрузить news.spr: …", a full disk in those
    // words, a table the catalogue could not show with what it lacks) and saying that the
    // old list stays, or TransferCancelled.
    void download(HttpClient& client, const QString& server);
    // Only after a successful download. Throws Error naming the file it could not replace.
    // A failure before the first rename leaves the old list; one after it leaves the journal
    // and the downloads it names, and the next start completes the new list.
    void install();

    QString tablePath() const;

private:
    std::unique_ptr<QTemporaryFile> fetch(HttpClient& client, const QString& server,
                                          const QString& fileName, qint64 maxBytes);
    std::unique_ptr<QTemporaryFile> inflateTable(const QString& archivePath);
    void requireCatalogueTable(const QString& inflatedPath) const;
    Error tableWriteFailure(int errorNumber) const;
    void discardDownloads();

    QString m_folder;
    QString m_tableName;
    QString m_priceColumn;
    std::unique_ptr<QTemporaryFile> m_news;
    std::unique_ptr<QTemporaryFile> m_stamp;
    std::unique_ptr<QTemporaryFile> m_archive;
    std::unique_ptr<QTemporaryFile> m_table;
};

} // namespace kv
