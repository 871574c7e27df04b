/*
 * Builds the statement values that the catalogue query opens. The full list takes its fields from
 * the shared column list, the distinct-values statement names a single field, and both leave the
 * conditions at their defaults, so neither filters anything.
 */
#include "catalogue/CatalogueStatement.h"

namespace kv {

QStringList catalogueColumns(const QString& priceColumn)
{
    // The position here is the selected column's index, counted from zero: CreateDate is 0,
    // priceColumn is 6.
    return {QStringLiteral("CreateDate"),
            QStringLiteral("VidTovar"),
            QStringLiteral("TovarSCod"),
            QStringLiteral("TovarName"),
            QStringLiteral("TovarEdini"),
            QStringLiteral("OtdelOst"),
            priceColumn,
            QStringLiteral("Zakupka"),
            QStringLiteral("Rezerv")};
}

CatalogueStatement fullCatalogue(const QString& tableFile, const QString& priceColumn)
{
    CatalogueStatement statement;
    statement.kind = CatalogueStatement::Kind::Select;
    statement.tableFile = tableFile;
    statement.columns = catalogueColumns(priceColumn);
    return statement;
}

CatalogueStatement distinctValues(const QString& tableFile, const QString& column)
{
    CatalogueStatement statement;
    statement.kind = CatalogueStatement::Kind::DistinctValues;
    statement.tableFile = tableFile;
    statement.columns = QStringList{column};
    return statement;
}

} // namespace kv
