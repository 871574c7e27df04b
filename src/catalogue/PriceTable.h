#pragma once

#include "catalogue/DbfTable.h"

#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// What a catalogue selection asks of the rows; texts as the user typed them.
struct RowConditions
{
    std::optional<QString> nameContains;     // TovarName
    std::optional<QString> categoryContains; // VidTovar
    bool inStockOnly = false;                // OtdelOst > 0
};

// The price table with the catalogue index built when it is opened: the goods names
// case-folded in one contiguous buffer, the categories as numbers into their distinct texts,
// the stock as numbers. It is built in one pass over the file and answers every catalogue
// condition without reading the file again; the other fields are read from the file only for
// the rows that are shown. Rows are the records that hold goods, in record order: deleted
// records and blank ones (every field empty) are left out and take no memory.
class PriceTable
{
public:
    // Opens the file and builds the index. Throws Error "Не удалось открыть таблицу «file»: …".
    explicit PriceTable(const QString& path);

    const QString& path() const { return m_dbf.path(); }
    // True while the path still names the file that was opened.
    bool isCurrent() const;
    const DbfTable& dbf() const { return m_dbf; }

    int rowCount() const { return static_cast<int>(m_records.size()); }
    // The engine's text of a field of a row (DbfTable::text); "" when the row's record cannot
    // be read any more.
    QString text(int row, int field) const;
    // The bytes of a field of a row as stored (DbfTable::rawValue); blank when the row's record
    // cannot be read any more. Valid until the next read of the table.
    QByteArrayView rawValue(int row, int field) const
    {
        return m_dbf.rawValue(m_dbf.recordBytes(m_records[static_cast<size_t>(row)]), field);
    }
    // The texts of the given fields of a row, all from one read of its record; nullopt when
    // the record cannot be read whole any more or no longer holds goods (the file was
    // shortened or rewritten since it was opened).
    std::optional<QStringList> rowTexts(int row, const std::vector<int>& fields) const;

    // Rows meeting all conditions, in row order. Throws Error "Поле «…» не найдено" when a
    // condition names a field that the table lacks.
    std::vector<int> select(const RowConditions& conditions) const;
    // Distinct texts of a field over the given rows (ascending, as select() gives them), in
    // the order first met.
    QStringList distinctTexts(int field, const std::vector<int>& rows) const;

    // All names, folded, one after another: the least any name search has to read.
    std::u16string_view foldedNames() const { return {m_names.data(), m_names.size()}; }

private:
    void buildIndex();
    void requireField(int field, const QString& name) const;
    // Number of times a folded character occurs in the names.
    quint64 occurrences(char16_t folded) const;

    DbfTable m_dbf;
    int m_nameField = -1;
    int m_categoryField = -1;
    int m_stockField = -1;

    std::vector<int> m_records;       // row -> record
    std::vector<char16_t> m_names;    // folded TovarName of every row, one after another
    std::vector<quint32> m_nameStart; // row -> start in m_names; one more entry for the end
    std::vector<quint32> m_category;  // row -> index into m_categoryTexts
    QStringList m_categoryTexts;      // distinct VidTovar texts in the order first met
    std::vector<std::u16string> m_foldedCategories;
    std::vector<double> m_stock; // OtdelOst of every row, 0 when blank
    // How often each folded character occurs in the names, so that a search looks for the
    // needle's rarest character first. Names come from a one-byte code page, so at most 256
    // distinct characters occur.
    std::array<char16_t, 256> m_foldedByte{};
    std::array<quint32, 256> m_byteCount{};
};

} // namespace kv
