#include "catalogue/PriceIndex.h"

#include "catalogue/CaseFold.h"
#include "catalogue/DbfRecordStream.h"
#include "catalogue/DbfTable.h"

#include <QHash>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <thread>

namespace kv {
namespace {

// Names are at most the file, and the file at most kMaxTableBytes, so 32-bit offsets hold.
static_assert(kMaxTableBytes <= std::numeric_limits<quint32>::max());

constexpr int kMostDigitsReadAtOnce = 18; // fewer than a double holds exactly

// The names of a part are copied into the index by this many threads at most, each a slice
// of no fewer bytes: a thread costs more than copying less.
constexpr unsigned kMostNameCopyThreads = 8;
constexpr size_t kLeastNameBytesOfSlice = 1 << 20;

bool isBlankByte(char c)
{
    return c == ' ' || c == '\0';
}

// OtdelOst > 0. Stock figures are mostly plain digits, told at a glance; anything else is
// parsed as the engine parses numbers, and a blank or unparsable one counts as 0.
bool isInStock(const DbfTable& table, QByteArrayView record, int field)
{
    QByteArrayView digits = trimmedRight(table.rawValue(record, field));
    while (!digits.isEmpty() && isBlankByte(digits.front()))
        digits = digits.sliced(1);
    if (!digits.isEmpty() && digits.size() <= kMostDigitsReadAtOnce &&
        std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::any_of(digits.begin(), digits.end(), [](char c) { return c != '0'; });
    return table.number(record, field).value_or(0.0) > 0;
}

// Numbers the categories of one part in the order first met. Keys are copies: the stream
// reuses its buffer. Only a category's first record is decoded, and a row of the same
// category as the row before (price lists come grouped) is not looked up at all.
class CategoryNumbers
{
public:
    explicit CategoryNumbers(IndexPart& part) : m_part(part) {}

    quint32 of(const DbfTable& table, QByteArrayView record, int field)
    {
        const QByteArrayView raw = table.rawValue(record, field);
        if (m_hasLast && raw == QByteArrayView(m_lastRaw))
            return m_last;
        const auto found = m_ofBytes.constFind(QByteArray::fromRawData(raw.data(), raw.size()));
        if (found != m_ofBytes.constEnd()) {
            remember(raw, *found);
            return *found;
        }
        // Different bytes may still give the same text (numbers, undefined bytes).
        const QString text = table.text(record, field);
        auto byText = m_ofText.constFind(text);
        if (byText == m_ofText.constEnd()) {
            byText = m_ofText.insert(text, static_cast<quint32>(m_part.categoryTexts.size()));
            m_part.categoryTexts.append(text);
        }
        m_ofBytes.insert(raw.toByteArray(), *byText);
        remember(raw, *byText);
        return *byText;
    }

private:
    void remember(QByteArrayView raw, quint32 number)
    {
        m_lastRaw.assign(raw.data(), static_cast<size_t>(raw.size()));
        m_last = number;
        m_hasLast = true;
    }

    IndexPart& m_part;
    QHash<QByteArray, quint32> m_ofBytes;
    QHash<QString, quint32> m_ofText;
    std::string m_lastRaw;
    quint32 m_last = 0;
    bool m_hasLast = false;
};

} // namespace

IndexPart indexPart(const DbfTable& table, const IndexedFields& fields, const CodePageFold& fold,
                    int firstRecord, int endRecord, int maxRows, const std::atomic<bool>& stop,
                    int roomForRecords)
{
    IndexPart part;
    part.endRecord = firstRecord;
    // Reserved for what the file really holds, not for the header's count: a sparse file may
    // claim millions of records and hold few goods. Pages of the reserve that stay unused (the
    // deleted and blank records, which are left out) are never touched, so they cost no
    // memory, and the buffers are not copied while they grow.
    const auto capacity = static_cast<size_t>(std::min(
        {qint64(endRecord) - firstRecord, qint64(maxRows), qint64(table.recordsOnDisk()) + 1}));
    part.nameEnds.reserve(capacity);
    if (fields.name >= 0) {
        const auto fieldLength =
            static_cast<size_t>(table.fields()[static_cast<size_t>(fields.name)].length);
        const auto room = static_cast<size_t>(
            std::min(qint64(roomForRecords), qint64(table.recordsOnDisk()) + 1));
        try {
            part.names.reserve(std::max(capacity, room) * fieldLength);
        } catch (const std::bad_alloc&) {
            // The room is address space only, yet a system may refuse so much at once for a
            // large table: the merging then copies this part as the others.
            part.names.reserve(capacity * fieldLength);
        }
    }
    if (fields.category >= 0)
        part.categories.reserve(capacity);
    if (fields.stock >= 0)
        part.inStock.reserve((capacity + 63) / 64);

    CategoryNumbers categories(part);
    // A first page reads no more than it needs. Every part reads through a block of its own
    // while the window comes up, so the blocks are kept small: larger ones read no faster
    // from the page cache and would all count in the start's peak memory.
    constexpr qsizetype kPartBlockBytes = 256 * 1024;
    const qsizetype blockBytes =
        std::min<qint64>(kPartBlockBytes, qint64(table.recordLength()) * maxRows);
    DbfRecordStream stream(table, firstRecord, endRecord, blockBytes);
    size_t rows = 0;
    const auto wanted = static_cast<size_t>(std::max(maxRows, 0));
    while (rows < wanted && !stop.load(std::memory_order_relaxed)) {
        const std::optional<QByteArrayView> bytes = stream.next();
        if (!bytes)
            break;
        part.endRecord = stream.recordNumber() + 1;
        if (table.isDeleted(*bytes) || table.isBlank(*bytes))
            continue;
        const int record = stream.recordNumber();
        if (rows == 0) {
            part.firstRecord = record;
        } else if (!part.records.empty() || record != part.firstRecord + static_cast<int>(rows)) {
            // The first record left out: from here on every row's record is kept.
            if (part.records.empty()) {
                part.records.reserve(capacity);
                for (size_t before = 0; before < rows; ++before)
                    part.records.push_back(part.firstRecord + static_cast<int>(before));
            }
            part.records.push_back(record);
        }
        if (fields.name >= 0) {
            const QByteArrayView name = trimmedRight(table.rawValue(*bytes, fields.name));
            const size_t at = part.names.size();
            part.names.resize(at + static_cast<size_t>(name.size()));
            unsigned char* folded = part.names.data() + at;
            for (const char byte : name) {
                *folded = fold.fold(static_cast<unsigned char>(byte));
                ++part.byteCounts[*folded++];
            }
        }
        part.nameEnds.append(static_cast<quint32>(part.names.size()));
        if (fields.category >= 0)
            part.categories.push_back(categories.of(table, *bytes, fields.category));
        if (fields.stock >= 0) {
            if (rows % 64 == 0)
                part.inStock.push_back(0);
            if (isInStock(table, *bytes, fields.stock))
                part.inStock.back() |= quint64(1) << (rows % 64);
        }
        part.rows = ++rows;
    }
    if (rows < wanted && !stop.load(std::memory_order_relaxed))
        part.endRecord = endRecord; // the rest were holes, or the file ended before
    return part;
}

PriceIndex::PriceIndex(std::vector<IndexPart>& parts)
{
    size_t rows = 0;
    size_t nameBytes = 0;
    for (const IndexPart& part : parts) {
        rows += part.rows;
        nameBytes += part.names.size();
    }

    // The categories of all parts, numbered in the order first met in the whole table.
    QHash<QString, quint32> categoryOfText;
    std::vector<std::vector<quint32>> numberOfPart;
    for (const IndexPart& part : parts) {
        std::vector<quint32>& numbers = numberOfPart.emplace_back();
        for (const QString& text : part.categoryTexts) {
            auto found = categoryOfText.constFind(text);
            if (found == categoryOfText.constEnd()) {
                found = categoryOfText.insert(text, static_cast<quint32>(m_categoryTexts.size()));
                m_categoryTexts.append(text);
                m_foldedCategories.push_back(foldText(text));
            }
            numbers.push_back(*found);
        }
    }
    const bool anyCategory = std::any_of(
        parts.begin(), parts.end(), [](const IndexPart& part) { return !part.categories.empty(); });
    if (anyCategory)
        m_categories = PackedNumbers(
            rows, static_cast<quint32>(std::max<qsizetype>(m_categoryTexts.size() - 1, 0)));
    const bool anyStock = std::any_of(parts.begin(), parts.end(),
                                      [](const IndexPart& part) { return !part.inStock.empty(); });
    if (anyStock)
        m_inStock.assign((rows + 63) / 64, 0);

    // Every row is its record unless some records were left out: rows come in record order.
    bool recordsAreRows = true;
    size_t expected = 0;
    for (const IndexPart& part : parts) {
        if (part.rows == 0)
            continue;
        recordsAreRows = recordsAreRows && part.records.empty() &&
                         part.firstRecord == static_cast<int>(expected);
        expected += part.rows;
    }

    // Part after part, so that the memory at its peak is the index and one part, not two
    // indexes: each part is released as soon as it is copied (large buffers go back to the
    // system at once). The names, the bulk, are copied by several threads while this one
    // lays out the rest of the part's rows. The names of a part with room for all become the
    // index's, moved up behind the parts before it, and are not copied at all; the buffer
    // exists even for no names, for the scans take its address.
    std::vector<size_t> nameOffsets;
    size_t host = parts.size();
    size_t offset = 0;
    for (size_t p = 0; p < parts.size(); ++p) {
        nameOffsets.push_back(offset);
        offset += parts[p].names.size();
        if (parts[p].names.capacity() >= std::max<size_t>(nameBytes, 1) &&
            (host == parts.size() || parts[p].names.size() > parts[host].names.size()))
            host = p;
    }
    if (host < parts.size()) {
        const size_t hostBytes = parts[host].names.size();
        m_names = std::move(parts[host].names);
        m_names.resize(nameBytes); // within its room: nothing is moved
        if (nameOffsets[host] > 0 && hostBytes > 0)
            std::memmove(m_names.data() + nameOffsets[host], m_names.data(), hostBytes);
    } else {
        m_names.reserve(std::max<size_t>(nameBytes, 1));
        m_names.resize(nameBytes);
    }
    m_nameStarts.reserve(rows + 1);
    m_nameStarts.append(0);
    if (!recordsAreRows)
        m_records.reserve(rows);
    const unsigned copiers =
        std::clamp(std::thread::hardware_concurrency(), 1U, kMostNameCopyThreads) - 1;
    size_t row = 0;
    quint32 base = 0;
    for (size_t p = 0; p < parts.size(); ++p) {
        IndexPart& part = parts[p];
        {
            std::vector<std::jthread> copies; // joined however this block is left
            const size_t slices =
                std::min<size_t>(copiers, part.names.size() / kLeastNameBytesOfSlice);
            for (size_t slice = 0; slice < slices; ++slice) {
                const size_t from = part.names.size() * slice / slices;
                const size_t to = part.names.size() * (slice + 1) / slices;
                copies.emplace_back([&part, from, to, at = m_names.data() + base] {
                    std::memcpy(at + from, part.names.data() + from, to - from);
                });
            }
            if (slices == 0 && !part.names.empty())
                std::memcpy(m_names.data() + base, part.names.data(), part.names.size());

            for (size_t byte = 0; byte < 256; ++byte)
                m_byteCounts[byte] += part.byteCounts[byte];
            for (size_t i = 0; i < part.rows; ++i)
                m_nameStarts.append(base + part.nameEnds[i]);
            const std::vector<quint32>& numbers = numberOfPart[p];
            for (size_t i = 0; i < part.categories.size(); ++i)
                m_categories.set(row + i, numbers[part.categories[i]]);
            for (size_t i = 0; i < part.rows && !part.inStock.empty(); ++i) {
                if ((part.inStock[i / 64] >> (i % 64)) & 1U)
                    m_inStock[(row + i) / 64] |= quint64(1) << ((row + i) % 64);
            }
            if (!recordsAreRows) {
                for (size_t i = 0; i < part.rows; ++i)
                    m_records.push_back(part.record(i));
            }
        }
        base = static_cast<quint32>(p + 1 < parts.size() ? nameOffsets[p + 1] : nameBytes);
        row += part.rows;
        part = IndexPart();
    }
}

size_t PriceIndex::bytes() const
{
    size_t categoryTexts = 0;
    for (qsizetype i = 0; i < m_categoryTexts.size(); ++i)
        categoryTexts += static_cast<size_t>(m_categoryTexts.at(i).capacity()) * 2 +
                         m_foldedCategories[static_cast<size_t>(i)].capacity() * 2;
    return m_records.capacity() * sizeof(int) + m_names.size() + m_nameStarts.bytes() +
           m_categories.bytes() + m_inStock.capacity() * sizeof(quint64) + categoryTexts;
}

} // namespace kv
