#pragma once

#include "catalogue/CaseFold.h"
#include "catalogue/DbfTable.h"
#include "catalogue/PriceIndex.h"

#include <QFuture>
#include <QPromise>
#include <QString>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

namespace kv {

// What a catalogue selection asks of the rows; texts as the user typed them.
struct RowConditions
{
    std::optional<QString> nameContains;     // TovarName
    std::optional<QString> categoryContains; // VidTovar
    bool inStockOnly = false;                // OtdelOst > 0
};

// The price table with its catalogue index (PriceIndex). Opening reads the header and the
// first page of goods, which can be shown at once; the index of the whole file is built on
// worker threads over parts of the records, merged in order, and every call that needs it
// waits until it is complete, so no answer ever comes from half an index. The other fields
// are read from the file only for the rows that are shown. Rows are the records that hold
// goods, in record order: deleted records and blank ones (every field empty) are left out and
// take no memory.
class PriceTable
{
public:
    // Rows of the first page: more than any screen shows at once.
    static constexpr int kFirstPageRows = 256;

    // Opens the file, reads its first page and starts building the index. Throws Error
    // "Не удалось открыть таблицу «file»: …".
    explicit PriceTable(const QString& path);
    // Stops the building and waits for its threads.
    ~PriceTable();
    PriceTable(const PriceTable&) = delete;
    PriceTable& operator=(const PriceTable&) = delete;

    const QString& path() const { return m_dbf.path(); }
    // True while the path still names the file that was opened.
    bool isCurrent() const;
    const DbfTable& dbf() const { return m_dbf; }

    // Rows readable before the index is complete: the first rows of the table, the whole
    // table when it is no longer than the first page.
    int firstPageRowCount() const { return static_cast<int>(m_firstPageRecords.size()); }
    bool isIndexReady() const { return m_ready.load(std::memory_order_acquire); }
    // Finishes when the index is complete.
    QFuture<void> indexBuilt() const { return m_built; }
    // Waits until the index is complete; rethrows what stopped its building.
    void waitForIndex() const;

    // Waits for the index.
    int rowCount() const { return index().rowCount(); }
    // The engine's text of a field of a row (DbfTable::text); "" when the row's record cannot
    // be read any more. Waits for the index for a row beyond the first page.
    QString text(int row, int field) const;
    // The bytes of a field of a row as stored (DbfTable::rawValue); blank when the row's record
    // cannot be read any more. Valid until the next read of the table. Waits as text() does.
    QByteArrayView rawValue(int row, int field) const
    {
        return m_dbf.rawValue(m_dbf.recordBytes(recordOf(row)), field);
    }
    // The texts of the given fields of a row, all from one read of its record; nullopt when
    // the record cannot be read whole any more or no longer holds goods (the file was
    // shortened or rewritten since it was opened). Waits as text() does.
    std::optional<QStringList> rowTexts(int row, const std::vector<int>& fields) const;

    // Rows meeting all conditions, in row order. Throws Error "Поле «…» не найдено" when a
    // condition names a field that the table lacks. Waits for the index.
    std::vector<int> select(const RowConditions& conditions) const;
    // Distinct texts of a field over the given rows (ascending, as select() gives them), in
    // the order first met. Waits for the index.
    QStringList distinctTexts(int field, const std::vector<int>& rows) const;

    // All names folded in the table's code page (fold()), one after another: the least any
    // name search has to read. Waits for the index.
    std::string_view foldedNames() const { return index().foldedNames(); }
    const CodePageFold& fold() const { return m_fold; }
    // Bytes of memory the index holds. Waits for it.
    size_t indexBytes() const { return index().bytes(); }

private:
    const PriceIndex& index() const;
    int recordOf(int row) const;
    void requireField(int field, const QString& name) const;
    void buildRest(IndexPart firstPage);
    void publish(PriceIndex index, std::exception_ptr failure);

    DbfTable m_dbf;
    IndexedFields m_fields;
    CodePageFold m_fold;
    std::vector<int> m_firstPageRecords; // row -> record of the first page

    PriceIndex m_index; // written once, by the building, before m_ready is set
    std::atomic<bool> m_ready{false};
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_done;
    bool m_finished = false;      // guarded by m_mutex
    std::exception_ptr m_failure; // guarded by m_mutex
    QPromise<void> m_promise;
    QFuture<void> m_built;
    std::thread m_builder; // last: started when everything it uses exists
};

} // namespace kv
