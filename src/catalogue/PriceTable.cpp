#include "catalogue/PriceTable.h"

#include "catalogue/CaseFold.h"
#include "catalogue/CatalogueErrors.h"
#include "catalogue/DbfRecordStream.h"
#include "catalogue/PriceFields.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace kv {
namespace {

// First c in [p, end), or end. Compares four characters in one 64-bit word, sixteen in one
// step: a keystroke's search reads every name, and this loop is most of its time.
const char16_t* findChar(const char16_t* p, const char16_t* end, char16_t c)
{
    if constexpr (std::endian::native == std::endian::little) {
        constexpr quint64 ones = 0x0001000100010001ULL;
        constexpr quint64 highs = 0x8000800080008000ULL;
        const quint64 pattern = ones * c;
        // Flags the lanes equal to c; the lowest flag is always exact.
        const auto matchingLanes = [&](const char16_t* at) {
            quint64 word;
            std::memcpy(&word, at, sizeof word);
            word ^= pattern;
            return (word - ones) & ~word & highs;
        };
        while (end - p >= 16 && (matchingLanes(p) | matchingLanes(p + 4) | matchingLanes(p + 8) |
                                 matchingLanes(p + 12)) == 0)
            p += 16;
        while (end - p >= 4) {
            if (const quint64 lanes = matchingLanes(p); lanes != 0)
                return p + std::countr_zero(lanes) / 16;
            p += 4;
        }
    }
    while (p < end && *p != c)
        ++p;
    return p;
}

// Calls accept(row) for each row whose name contains the needle, in row order.
template <typename Accept>
void forEachNameMatch(const std::vector<char16_t>& names, const std::vector<quint32>& starts,
                      const std::u16string& needle, size_t anchor, Accept accept)
{
    const char16_t* base = names.data();
    const char16_t* end = base + names.size();
    const size_t length = needle.size();
    const char16_t anchorChar = needle[anchor];
    size_t row = 0;
    size_t from = anchor;
    while (from < names.size()) {
        const char16_t* found = findChar(base + from, end, anchorChar);
        if (found == end)
            return;
        const size_t start = static_cast<size_t>(found - base) - anchor;
        while (starts[row + 1] <= start)
            ++row; // now the row's name begins at or before start
        const size_t nameEnd = starts[row + 1];
        if (start + length <= nameEnd &&
            std::memcmp(base + start, needle.data(), length * sizeof(char16_t)) == 0) {
            accept(static_cast<int>(row));
            from = nameEnd + anchor; // one match is enough for a row
        } else {
            from = static_cast<size_t>(found - base) + 1;
        }
    }
}

} // namespace

PriceTable::PriceTable(const QString& path) : m_dbf(path)
{
    m_nameField = m_dbf.fieldIndex(kNameField);
    m_categoryField = m_dbf.fieldIndex(kCategoryField);
    m_stockField = m_dbf.fieldIndex(kStockField);
    buildIndex();
}

void PriceTable::buildIndex()
{
    const auto& decode = codePageTable(m_dbf.codePage());
    for (size_t byte = 0; byte < 256; ++byte)
        m_foldedByte[byte] = foldChar(decode[byte]);

    // Reserved for what the file really holds, not for the header's count: a sparse file may
    // claim millions of records and hold few goods. Pages of the reserve that stay unused (the
    // deleted and blank records, which are left out) are never touched, so they cost no
    // memory, and the buffers are not copied while they grow.
    const auto capacity = static_cast<size_t>(m_dbf.recordsOnDisk());
    m_records.reserve(capacity);
    m_nameStart.reserve(capacity + 1);
    m_nameStart.push_back(0);
    if (m_nameField >= 0) {
        const auto fieldLength =
            static_cast<size_t>(m_dbf.fields()[static_cast<size_t>(m_nameField)].length);
        m_names.reserve(capacity * fieldLength);
    }
    if (m_categoryField >= 0)
        m_category.reserve(capacity);
    if (m_stockField >= 0)
        m_stock.reserve(capacity);

    // Keys are copies: the stream reuses its buffer. Only a category's first record is
    // decoded.
    QHash<QByteArray, quint32> categoryOfBytes;
    QHash<QString, quint32> categoryOfText;

    DbfRecordStream stream(m_dbf);
    while (const std::optional<QByteArrayView> bytes = stream.next()) {
        if (m_dbf.isDeleted(*bytes) || m_dbf.isBlank(*bytes))
            continue;
        m_records.push_back(stream.recordNumber());
        if (m_nameField >= 0) {
            for (const char byte : trimmedRight(m_dbf.rawValue(*bytes, m_nameField))) {
                const auto index = static_cast<unsigned char>(byte);
                m_names.push_back(m_foldedByte[index]);
                ++m_byteCount[index];
            }
            if (m_names.size() > std::numeric_limits<quint32>::max())
                throw tableOpenError(path(), QStringLiteral("слишком много наименований"));
        }
        m_nameStart.push_back(static_cast<quint32>(m_names.size()));
        if (m_categoryField >= 0) {
            const QByteArrayView raw = m_dbf.rawValue(*bytes, m_categoryField);
            const auto found =
                categoryOfBytes.constFind(QByteArray::fromRawData(raw.data(), raw.size()));
            if (found != categoryOfBytes.constEnd()) {
                m_category.push_back(*found);
            } else {
                // Different bytes may still give the same text (numbers, undefined bytes).
                const QString text = m_dbf.text(*bytes, m_categoryField);
                auto byText = categoryOfText.constFind(text);
                if (byText == categoryOfText.constEnd()) {
                    byText =
                        categoryOfText.insert(text, static_cast<quint32>(m_categoryTexts.size()));
                    m_categoryTexts.append(text);
                    m_foldedCategories.push_back(foldText(text));
                }
                categoryOfBytes.insert(raw.toByteArray(), *byText);
                m_category.push_back(*byText);
            }
        }
        if (m_stockField >= 0)
            m_stock.push_back(m_dbf.number(*bytes, m_stockField).value_or(0.0));
    }
}

bool PriceTable::isCurrent() const
{
    const std::optional<FileIdentity> now = fileIdentity(path());
    return now && *now == m_dbf.identity();
}

QString PriceTable::text(int row, int field) const
{
    return m_dbf.text(m_records[static_cast<size_t>(row)], field);
}

std::optional<QStringList> PriceTable::rowTexts(int row, const std::vector<int>& fields) const
{
    const QByteArrayView bytes = m_dbf.recordBytes(m_records[static_cast<size_t>(row)]);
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

quint64 PriceTable::occurrences(char16_t folded) const
{
    quint64 count = 0;
    for (size_t byte = 0; byte < 256; ++byte) {
        if (m_foldedByte[byte] == folded)
            count += m_byteCount[byte];
    }
    return count;
}

std::vector<int> PriceTable::select(const RowConditions& conditions) const
{
    if (conditions.nameContains)
        requireField(m_nameField, kNameField);
    if (conditions.categoryContains)
        requireField(m_categoryField, kCategoryField);
    if (conditions.inStockOnly)
        requireField(m_stockField, kStockField);

    std::vector<char> categoryAccepted;
    if (conditions.categoryContains) {
        const std::u16string needle = foldText(*conditions.categoryContains);
        categoryAccepted.reserve(m_foldedCategories.size());
        for (const std::u16string& category : m_foldedCategories)
            categoryAccepted.push_back(category.find(needle) != std::u16string::npos);
    }
    const bool byCategory = conditions.categoryContains.has_value();
    const bool byStock = conditions.inStockOnly;
    const auto accepts = [&](int row) {
        const auto index = static_cast<size_t>(row);
        if (byCategory && !categoryAccepted[m_category[index]])
            return false;
        return !byStock || m_stock[index] > 0;
    };

    std::vector<int> rows;
    const std::u16string needle =
        conditions.nameContains ? foldText(*conditions.nameContains) : std::u16string();
    if (needle.empty()) {
        for (int row = 0; row < rowCount(); ++row) {
            if (accepts(row))
                rows.push_back(row);
        }
        return rows;
    }

    // Look for the needle's rarest character first: fewer places to compare the rest.
    size_t anchor = 0;
    quint64 fewest = std::numeric_limits<quint64>::max();
    for (size_t i = 0; i < needle.size(); ++i) {
        const quint64 count = occurrences(needle[i]);
        if (count < fewest) {
            fewest = count;
            anchor = i;
        }
    }
    if (fewest == 0)
        return rows; // a character that no name holds
    forEachNameMatch(m_names, m_nameStart, needle, anchor, [&](int row) {
        if (accepts(row))
            rows.push_back(row);
    });
    return rows;
}

QStringList PriceTable::distinctTexts(int field, const std::vector<int>& rows) const
{
    QStringList texts;
    if (field == m_categoryField) {
        std::vector<char> seen(static_cast<size_t>(m_categoryTexts.size()), 0);
        for (const int row : rows) {
            const quint32 category = m_category[static_cast<size_t>(row)];
            if (!seen[category]) {
                seen[category] = 1;
                texts.append(m_categoryTexts.at(category));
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
        const int record = m_records[static_cast<size_t>(row)];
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
