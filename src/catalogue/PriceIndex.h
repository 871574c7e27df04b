#pragma once

#include "catalogue/NameSearch.h"

#include <QStringList>
#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

class CodePageFold;
class DbfTable;

// The fields of a price table that its index holds; -1 for one the table lacks.
struct IndexedFields
{
    int name = -1;     // TovarName
    int category = -1; // VidTovar
    int stock = -1;    // OtdelOst
};

// Leaves the elements that a vector grows by unwritten: folded names are written over at once,
// and the pages of a buffer's room that are never written cost no memory.
template <typename T> struct UnwrittenAllocator : std::allocator<T>
{
    UnwrittenAllocator() = default;
    template <typename U> UnwrittenAllocator(const UnwrittenAllocator<U>&) noexcept {}
    template <typename U> void construct(U* at) noexcept { ::new (static_cast<void*>(at)) U; }
};
using NameBytes = std::vector<unsigned char, UnwrittenAllocator<unsigned char>>;

// The index of a run of a table's records, as one thread builds it; the parts of a table are
// merged in record order into its PriceIndex. Its rows are held about as narrow as in the
// index, for the merging copies them while the parts are still alive.
struct IndexPart
{
    size_t rows = 0;
    int firstRecord = 0; // of row 0
    // row -> record; empty while every row is the record after the one before, as in most
    // tables
    std::vector<int> records;
    NameBytes names;                       // folded names, one after another
    NameStarts nameEnds;                   // row -> end of its name in names
    std::vector<quint32> categories;       // row -> index into categoryTexts
    QStringList categoryTexts;             // distinct texts in the order first met in the part
    std::vector<quint64> inStock;          // a bit for each row: OtdelOst > 0
    std::array<quint32, 256> byteCounts{}; // how often each folded byte occurs in names
    int endRecord = 0;                     // the record after the last one read

    int record(size_t row) const
    {
        return records.empty() ? firstRecord + static_cast<int>(row) : records[row];
    }
};

// Reads the goods records from firstRecord up to endRecord, or up to the one that makes
// maxRows rows, and gives their index. Deleted records and blank ones (every field empty)
// are left out. Stops early, with what it has, when stop is set or the file has shrunk.
// roomForRecords: room in names for the names of so many records, when more than the part's
// own: the merging then puts the other parts' names around this part's instead of copying it.
IndexPart indexPart(const DbfTable& table, const IndexedFields& fields, const CodePageFold& fold,
                    int firstRecord, int endRecord, int maxRows, const std::atomic<bool>& stop,
                    int roomForRecords = 0);

// The catalogue index of a price table: every condition of a catalogue selection is answered
// from it without reading the file. Names are folded in the table's code page, one byte per
// character, in one contiguous buffer; categories are numbers into their distinct texts; the
// stock is one bit per row.
class PriceIndex
{
public:
    PriceIndex() = default;
    // The parts in record order; each part's storage is released as soon as it is merged.
    explicit PriceIndex(std::vector<IndexPart>& parts);

    int rowCount() const { return std::max(static_cast<int>(m_nameStarts.size()) - 1, 0); }
    int record(int row) const
    {
        return m_records.empty() ? row : m_records[static_cast<size_t>(row)];
    }
    FoldedNames names() const
    {
        return {m_names.data(), &m_nameStarts, static_cast<size_t>(rowCount())};
    }
    std::string_view foldedNames() const
    {
        return {reinterpret_cast<const char*>(m_names.data()), m_names.size()};
    }
    // How often a folded byte occurs in the names.
    quint32 occurrences(unsigned char folded) const { return m_byteCounts[folded]; }

    quint32 category(int row) const { return m_categories[static_cast<size_t>(row)]; }
    const PackedNumbers& categories() const { return m_categories; }
    const QStringList& categoryTexts() const { return m_categoryTexts; }
    const std::vector<std::u16string>& foldedCategories() const { return m_foldedCategories; }
    bool inStock(int row) const
    {
        const auto index = static_cast<size_t>(row);
        return (m_inStock[index / 64] >> (index % 64)) & 1U;
    }
    // A bit for each row, as AllowedRows.
    const std::vector<quint64>& inStockRows() const { return m_inStock; }

    // Bytes of memory the index holds.
    size_t bytes() const;

private:
    // row -> record; empty when every record is a row, as in most tables
    std::vector<int> m_records;
    // The room beyond the names, left by the part that they were merged into, is never
    // touched: it costs no memory.
    NameBytes m_names;
    NameStarts m_nameStarts;     // row -> start in m_names; one more for the end
    PackedNumbers m_categories;  // row -> index into m_categoryTexts
    QStringList m_categoryTexts; // distinct VidTovar texts in the order first met
    std::vector<std::u16string> m_foldedCategories;
    std::vector<quint64> m_inStock; // a bit for each row
    std::array<quint32, 256> m_byteCounts{};
};

} // namespace kv
