/*
 * Looks up the full list's columns in the table and names a missing one only once, even if the
 * price column repeats another.
 */
#include "catalogue/CatalogueFields.h"

#include "catalogue/CatalogueStatement.h"
#include "catalogue/DbfTable.h"

namespace kv {

QStringList missingCatalogueFields(const DbfTable& table, const QString& priceColumn)
{
    QStringList missing;
    for (const QString& field : catalogueColumns(priceColumn)) {
        if (table.fieldIndex(field) < 0 && !missing.contains(field))
            missing.append(field);
    }
    return missing;
}

} // namespace kv
