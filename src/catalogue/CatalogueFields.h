#pragma once

#include <QString>
#include <QStringList>

namespace kv {

class DbfTable;

// The fields of the table that the catalogue cannot show it without, priceColumn being the
// price it shows: the columns of its full list, from which every other selection and every
// order line take theirs. Returns those the table lacks, found as the catalogue finds a field
// (letter case aside), in the order of the catalogue's columns; empty when it has them all.
QStringList missingCatalogueFields(const DbfTable& table, const QString& priceColumn);

} // namespace kv
