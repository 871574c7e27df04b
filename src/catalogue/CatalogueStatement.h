#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace kv {

// What the catalogue query selects. A value, never SQL text: user texts are only ever
// compared, so no text can change what the statement does.
struct CatalogueStatement
{
    enum class Kind
    {
        Select,
        DistinctValues
    };

    Kind kind = Kind::Select;
    QString tableFile;   // file name inside the engine's folder, e.g. "price.dbf"
    QStringList columns; // Select: the fields in order; DistinctValues: the one field

    // Conditions joined with AND. "Contains" ignores letter case (Cyrillic and Latin, ё = е);
    // % and _ match themselves; an empty text matches every row.
    std::optional<QString> nameContains;     // TovarName contains
    std::optional<QString> categoryContains; // VidTovar contains
    bool inStockOnly = false;                // OtdelOst > 0

    bool operator==(const CatalogueStatement&) const = default;
};

// The nine catalogue columns in their order, the price column named by priceColumn.
QStringList catalogueColumns(const QString& priceColumn);
// The full list: every record, no condition.
CatalogueStatement fullCatalogue(const QString& tableFile, const QString& priceColumn);
// The distinct values of one column.
CatalogueStatement distinctValues(const QString& tableFile, const QString& column);

} // namespace kv
