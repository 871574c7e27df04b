/*
 * Answers selections and row reads on a price table whose index is still being built. The
 * constructor reads a first page on the calling thread, then hands the remaining records to a
 * builder thread, which splits them among workers, merges the parts and publishes the result once
 * under the mutex. Calls that need the index pass through index(), which blocks until that
 * publication and rethrows a failed build; rows of the first page bypass it through recordOf().
 * Selections are answered from memory, while field texts come from the file, which may have
 * changed since it was opened.
 */
#include "catalogue/PriceTable.h"

#include "catalogue/CatalogueErrors.h"
#include "catalogue/DbfRecordStream.h"
#include "catalogue/PriceFields.h"

#include <QSet>

#include <algorithm>
#include <limits>

namespace kv {
namespace {

// Fewer records are read faster by one thread than handed to several.
constexpr int kLeastRecordsOfPart = 65536;
constexpr unsigned kMostBuildThreads = 8;

// Whole multiples of the least size decide: 200000 records give 3 parts if the machine has 3
// threads or more, anything under 131072 gives 1. hardware_concurrency() may return 0 when
// unknown, hence the lower bound.
int partsFor(int records)
{
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1U, kMostBuildThreads);
    return std::clamp(records / kLeastRecordsOfPart, 1, static_cast<int>(threads));
}

} // namespace

PriceTable::PriceTable(const QString& path)
    : m_dbf(path), m_fields{m_dbf.fieldIndex(kNameField), m_dbf.fieldIndex(kCategoryField),
                            m_dbf.fieldIndex(kStockField)},
      m_fold(m_dbf.codePage())
{
    // The future has to exist before either path below finishes the promise.
    m_built = m_promise.future();
    m_promise.start();
    IndexPart firstPage =
        indexPart(m_dbf, m_fields, m_fold, 0, m_dbf.recordCount(), kFirstPageRows, m_stop);
    for (size_t row = 0; row < firstPage.rows; ++row)
        m_firstPageRecords.push_back(firstPage.record(row));
    // endRecord counts records, not rows: 100 goods among 120 records end at 120 and the index is
    // complete here, without a thread. If the 256th row is record 299, endRecord is 300 and
    // buildRest() goes on from there.
    if (firstPage.endRecord >= m_dbf.recordCount()) {
        std::vector<IndexPart> parts;
        parts.push_back(std::move(firstPage));
        publish(PriceIndex(parts), nullptr);
        m_promise.finish();
        return;
    }
    m_builder =
        std::thread([this, part = std::move(firstPage)]() mutable { buildRest(std::move(part)); });
}

PriceTable::~PriceTable()
{
    // Relaxed order is enough: the flag carries no data, and the join does the synchronizing. The
    // join must come before the members are destroyed, as the workers use them.
    m_stop.store(true, std::memory_order_relaxed);
    if (m_builder.joinable())
        m_builder.join();
}

void PriceTable::buildRest(IndexPart firstPage)
{
    // Declared outside the try so that a failed build publishes an empty index along with its
    // exception.
    PriceIndex index;
    std::exception_ptr failure;
    try {
        const int from = firstPage.endRecord;
        const int end = m_dbf.recordCount();
        const int count = partsFor(end - from);
        // The first page takes slot 0 and worker part k slot k + 1, which keeps the parts in the
        // record order that the merging needs.
        std::vector<IndexPart> parts(static_cast<size_t>(count) + 1);
        parts[0] = std::move(firstPage);
        std::vector<std::exception_ptr> failures(static_cast<size_t>(count));
        const auto build = [&](int part) {
            const auto boundary = [&](int k) {
                // Neighbouring parts share a boundary, so no record is skipped or read twice. From
                // 256 to 200256 in 3 parts the cuts are 256, 66922, 133589 and 200256. The product
                // is taken in 64 bits because it can exceed an int.
                return from + static_cast<int>(qint64(end - from) * k / count);
            };
            try {
                // The first part keeps room for every name: the others are put around its
                // names instead of all being copied into a new buffer.
                parts[static_cast<size_t>(part) + 1] =
                    indexPart(m_dbf, m_fields, m_fold, boundary(part), boundary(part + 1),
                              std::numeric_limits<int>::max(), m_stop, part == 0 ? end : 0);
            } catch (...) {
                // An exception leaving a thread's function would end the program, so it is kept
                // for the builder. Each part writes only its own slots, which needs no lock.
                failures[static_cast<size_t>(part)] = std::current_exception();
            }
        };
        {
            std::vector<std::jthread> threads; // joined however this block is left
            for (int part = 1; part < count; ++part)
                threads.emplace_back(build, part);
            // The builder thread does part 0 itself, so count parts take count - 1 more threads.
            // The block's end joins them before failures and parts are read.
            build(0);
        }
        for (const std::exception_ptr& partFailure : failures) {
            if (partFailure)
                std::rethrow_exception(partFailure);
        }
        // A stopped part holds only some of its records, so nothing is merged after a stop.
        if (!m_stop.load(std::memory_order_relaxed))
            index = PriceIndex(parts);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!m_stop.load(std::memory_order_relaxed))
        publish(std::move(index), failure);
    // Finishes after publish(), so whoever waits for the future finds the index ready. It finishes
    // after a failure too: the exception comes from waitForIndex(), not from the future.
    m_promise.finish();
}

void PriceTable::publish(PriceIndex index, std::exception_ptr failure)
{
    {
        const std::lock_guard lock(m_mutex);
        m_index = std::move(index);
        m_failure = failure;
        m_finished = true;
    }
    // Set after m_index is written: a reader that sees true may use the index without the lock.
    // After a failure it stays false, so each later wait takes the locked path and rethrows.
    m_ready.store(!failure, std::memory_order_release);
    m_done.notify_all();
}

void PriceTable::waitForIndex() const
{
    if (isIndexReady())
        return;
    std::unique_lock lock(m_mutex);
    m_done.wait(lock, [this] { return m_finished; });
    if (m_failure)
        std::rethrow_exception(m_failure);
}

const PriceIndex& PriceTable::index() const
{
    waitForIndex();
    return m_index;
}

int PriceTable::recordOf(int row) const
{
    // m_firstPageRecords is filled before the builder starts and never changed, so it is read
    // without lock or wait.
    if (row >= 0 && row < firstPageRowCount())
        return m_firstPageRecords[static_cast<size_t>(row)];
    return index().record(row);
}

bool PriceTable::isCurrent() const
{
    const std::optional<FileIdentity> now = fileIdentity(path());
    return now && *now == m_dbf.identity();
}

QString PriceTable::text(int row, int field) const
{
    return m_dbf.text(recordOf(row), field);
}

std::optional<QStringList> PriceTable::rowTexts(int row, const std::vector<int>& fields) const
{
    // One read serves both the check and all the texts, so they cannot come from different states
    // of the record.
    const QByteArrayView bytes = m_dbf.recordBytes(recordOf(row));
    // The record was goods when the index was built; anything else now is another file's.
    if (m_dbf.isDeleted(bytes) || m_dbf.isBlank(bytes))
        return std::nullopt;
    QStringList texts;
    for (const int field : fields)
        texts.append(m_dbf.text(bytes, field));
    return texts;
}

void PriceTable::requireField(int field, const QString& name) const
{
    if (field < 0)
        throw fieldNotFound(name);
}

std::vector<int> PriceTable::select(const RowConditions& conditions) const
{
    // Fields are checked before the wait, so a condition on a lacking field fails at once.
    if (conditions.nameContains)
        requireField(m_fields.name, kNameField);
    if (conditions.categoryContains)
        requireField(m_fields.category, kCategoryField);
    if (conditions.inStockOnly)
        requireField(m_fields.stock, kStockField);
    const PriceIndex& index = this->index();

    // The needle is sought once in each distinct category text; the rows then only look up the
    // answer by their category number.
    std::vector<char> categoryAccepted;
    if (conditions.categoryContains) {
        const std::u16string needle = foldText(*conditions.categoryContains);
        categoryAccepted.reserve(index.foldedCategories().size());
        for (const std::u16string& category : index.foldedCategories())
            categoryAccepted.push_back(category.find(needle) != std::u16string::npos);
    }
    const bool byCategory = conditions.categoryContains.has_value();
    const bool byStock = conditions.inStockOnly;
    AllowedRows allowed;
    if (byCategory || byStock) {
        const auto rows = static_cast<size_t>(index.rowCount());
        if (byStock)
            allowed = index.inStockRows();
        else
            allowed.assign((rows + 63) / 64, ~quint64(0));
        if (byCategory) {
            index.categories().forEach([&](size_t row, quint32 category) {
                if (!categoryAccepted[category])
                    allowed[row / 64] &= ~(quint64(1) << (row % 64));
            });
        }
        // 70 rows take 2 words, and the last keeps its low 6 bits. With a multiple of 64 the mask
        // would be 0 and clear a full word, and with no rows there is no last word, so both skip
        // this.
        if (rows % 64 != 0)
            allowed.back() &= (quint64(1) << (rows % 64)) - 1; // no rows beyond the last
    }

    // A character that the table's code page lacks is in no name.
    const std::optional<std::string> needle =
        conditions.nameContains ? m_fold.foldText(*conditions.nameContains) : std::string();
    if (!needle)
        return {};
    // The needle's two rarest places are probed first: fewer places to compare it whole.
    const auto occurrences = [&](size_t i) {
        return index.occurrences(static_cast<unsigned char>((*needle)[i]));
    };
    size_t probe = 0;
    for (size_t i = 1; i < needle->size(); ++i) {
        if (occurrences(i) < occurrences(probe))
            probe = i;
    }
    size_t second = probe;
    // Starts equal to probe, so the first other place is taken whatever its count. For counts 900,
    // 40, 70 probe is 1, and second goes from 0 to 2. A needle of one byte keeps both at the same
    // place.
    for (size_t i = 0; i < needle->size(); ++i) {
        if (i != probe && (second == probe || occurrences(i) < occurrences(second)))
            second = i;
    }
    if (!needle->empty() && occurrences(probe) == 0)
        return {}; // a character that no name holds
    return rowsContaining(index.names(), *needle,
                          NeedleProbes{probe, second, needle->empty() ? 0 : occurrences(probe)},
                          allowed.empty() ? nullptr : &allowed);
}

QStringList PriceTable::distinctTexts(int field, const std::vector<int>& rows) const
{
    const PriceIndex& index = this->index();
    QStringList texts;
    if (field == m_fields.category) {
        // Category numbers index the distinct texts, so a flag for each replaces comparing
        // strings: rows of categories 4, 2, 4 give the texts of 4 and 2.
        std::vector<char> seen(static_cast<size_t>(index.categoryTexts().size()), 0);
        for (const int row : rows) {
            const quint32 category = index.category(row);
            if (!seen[category]) {
                seen[category] = 1;
                texts.append(index.categoryTexts().at(category));
            }
        }
        return texts;
    }
    // Other fields are not in the index: one pass over the file in large blocks reads the
    // rows' records, which come in record order, instead of one read for each row.
    Q_ASSERT(std::is_sorted(rows.begin(), rows.end()));
    QSet<QString> seen;
    DbfRecordStream stream(m_dbf);
    std::optional<QByteArrayView> bytes; // of the record the stream handed out last
    int streamed = -1;                   // its number
    for (const int row : rows) {
        const int record = index.record(row);
        // The stream only moves forward. If record 10 is wanted and it jumps from 9 to 12, row 10
        // is passed over and 12 is kept for the rows that follow.
        while (streamed < record && (bytes = stream.next()))
            streamed = stream.recordNumber();
        if (!bytes)
            break; // the file has shrunk since it was opened
        if (streamed != record)
            continue; // passed over as a hole: the file has changed since it was opened
        QString value = m_dbf.text(*bytes, field);
        if (!seen.contains(value)) {
            seen.insert(value);
            texts.append(std::move(value));
        }
    }
    return texts;
}

} // namespace kv
