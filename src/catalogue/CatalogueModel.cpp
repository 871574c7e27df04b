/*
 * Presents the query's result to a view without keeping a copy of the rows. The grid's columns are
 * fixed and name their fields; rebind turns those names into the query's column numbers, which
 * data and isNewGoods then use. The query's signals drive the model's resets and row insertions,
 * so the query must outlive the model.
 */
#include "catalogue/CatalogueModel.h"

#include "catalogue/CatalogueQuery.h"
#include "catalogue/NewGoods.h"

namespace kv {

QList<GridColumn> catalogueGridColumns()
{
    // The order is tied to kPriceGridColumn and kCreateDateGridColumn: a column inserted before
    // them shifts both. CreateDate is hidden but must stay, because isNewGoods reads it.
    return {
        {QStringLiteral("VidTovar"), QString(), 0, false},
        {QStringLiteral("TovarSCod"), QStringLiteral("Штрих-Код"), 82, true},
        {QStringLiteral("TovarName"), QStringLiteral("Наименование"), 403, true},
        {QStringLiteral("TovarEdini"), QStringLiteral("Ед"), 30, true},
        {QStringLiteral("OtdelOst"), QStringLiteral("Остаток"), 49, true},
        {QStringLiteral("Zakupka"), QStringLiteral("Транзит"), 48, true},
        {QStringLiteral("Rezerv"), QStringLiteral("Резерв"), 42, true},
        {QString(), QStringLiteral("Цена"), 50, true}, // the price field, set at run time
        {QStringLiteral("CreateDate"), QString(), 0, false},
    };
}

CatalogueModel::CatalogueModel(CatalogueQuery& query, QObject* parent)
    : QAbstractTableModel(parent), m_query(query), m_columns(catalogueGridColumns())
{
    connect(&m_query, &CatalogueQuery::aboutToChange, this, [this] { beginResetModel(); });
    // The columns are bound again before the reset ends, because views read the model anew as soon
    // as it does.
    connect(&m_query, &CatalogueQuery::changed, this, [this] {
        rebind();
        endResetModel();
    });
    connect(&m_query, &CatalogueQuery::rowsAboutToBeAppended, this,
            [this](int first, int last) { beginInsertRows({}, first, last); });
    connect(&m_query, &CatalogueQuery::rowsAppended, this, [this] { endInsertRows(); });
    // The query may have been opened before this model was made, and its signal would then have
    // been missed.
    rebind();
}

void CatalogueModel::setPriceField(const QString& field)
{
    // A reset makes views drop their selection, so the same field again causes none.
    if (field == m_columns.at(kPriceGridColumn).field)
        return;
    beginResetModel();
    m_columns[kPriceGridColumn].field = field;
    rebind();
    endResetModel();
}

void CatalogueModel::rebind()
{
    m_queryColumn.clear();
    // A closed query knows no column, so everything is -1 until it opens.
    for (const GridColumn& column : m_columns)
        m_queryColumn.append(column.field.isEmpty() ? -1 : m_query.columnIndex(column.field));
}

bool CatalogueModel::isNewGoods(int row, const QDate& today, int highlightDays) const
{
    const int column = m_queryColumn.value(kCreateDateGridColumn, -1);
    if (column < 0)
        return false; // no date: the cell's text is empty
    if (const std::optional<QDate> created = m_query.storedDate(row, column))
        return kv::isNewGoods(*created, today, highlightDays);
    // A field that is not of date type has no stored date, so its text is judged instead.
    return kv::isNewGoods(m_query.text(row, column), today, highlightDays);
}

int CatalogueModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: a cell has no child rows. The count is of the rows shown so far, which can
    // grow when the index is complete.
    return parent.isValid() ? 0 : m_query.shownRowCount();
}

int CatalogueModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant CatalogueModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid())
        return {};
    const int column = m_queryColumn.value(index.column(), -1);
    // A column without a field, such as the price before setPriceField, shows blank cells.
    if (column < 0)
        return QString();
    return m_query.text(index.row(), column);
}

QVariant CatalogueModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= m_columns.size())
        return {};
    return m_columns.at(section).title;
}

} // namespace kv
