/*
 * Runs a statement on the price table and keeps the result as table row numbers, as distinct texts
 * or, for the full list, as a mere flag. A caller sets the statement, opens the query and then
 * reads cells by row and column or walks the rows with first, next and eof. Each change of the
 * result is enclosed by aboutToChange and changed, while rows added to the full list once the
 * index is built have their own pair of signals.
 */
#include "catalogue/CatalogueQuery.h"

#include "catalogue/CatalogueErrors.h"
#include "catalogue/PriceTable.h"

#include <QDir>

namespace kv {

CatalogueQuery::CatalogueQuery(QString folder, QObject* parent)
    : QObject(parent), m_folder(std::move(folder))
{
    connect(&m_indexBuilt, &QFutureWatcher<void>::finished, this, &CatalogueQuery::showAllRows);
}

CatalogueQuery::~CatalogueQuery() = default;

// Sends no signals, so callers must enclose it in theirs. The loaded table and the statement stay
// for the next open.
void CatalogueQuery::clearResult()
{
    m_open = false;
    m_wholeTable = false;
    m_rows.clear();
    m_shownRows = 0;
    m_distinct.clear();
    m_columnFields.clear();
    m_current = 0;
}

void CatalogueQuery::close()
{
    if (!m_open)
        return;
    Q_EMIT aboutToChange();
    clearResult();
    Q_EMIT changed();
}

void CatalogueQuery::setStatement(CatalogueStatement statement)
{
    // The result goes first, because its columns are looked up through the statement they were
    // opened with.
    close();
    m_statement = std::move(statement);
}

void CatalogueQuery::open()
{
    Q_EMIT aboutToChange();
    clearResult();
    try {
        const QString path = QDir(m_folder).filePath(m_statement.tableFile);
        // The table stays loaded between queries, so a keystroke does not read the file
        // again; a table that was replaced or deleted since is opened anew.
        if (!m_table || m_table->path() != path || !m_table->isCurrent()) {
            // If opening then fails, no table is left and the next open tries again.
            m_table.reset(); // the old file and index go before the new ones are opened
            m_table = std::make_shared<const PriceTable>(path);
            m_indexBuilt.setFuture(m_table->indexBuilt());
        }

        std::vector<int> fields;
        for (const QString& column : m_statement.columns) {
            const int field = m_table->dbf().fieldIndex(column);
            if (field < 0)
                throw fieldNotFound(column);
            // Kept in the order of the statement's columns, so one column number serves both
            // lists.
            fields.push_back(field);
        }
        const bool distinct = m_statement.kind == CatalogueStatement::Kind::DistinctValues;
        if (distinct && fields.size() != 1)
            throw fieldNotFound(m_statement.columns.join(QStringLiteral(", ")));

        const RowConditions conditions{m_statement.nameContains, m_statement.categoryContains,
                                       m_statement.inStockOnly};
        if (!distinct && !conditions.nameContains && !conditions.categoryContains &&
            !conditions.inStockOnly) {
            // The full list is the table's row order: its first page is shown before the
            // index is complete.
            m_wholeTable = true;
            m_shownRows =
                m_table->isIndexReady() ? m_table->rowCount() : m_table->firstPageRowCount();
        } else {
            std::vector<int> rows = m_table->select(conditions);
            if (distinct)
                m_distinct = m_table->distinctTexts(fields.front(), rows);
            else
                m_rows = std::move(rows);
            // Selected rows are complete at once, so the shown count is already the full one.
            m_shownRows =
                distinct ? static_cast<int>(m_distinct.size()) : static_cast<int>(m_rows.size());
        }
        m_columnFields = std::move(fields);
        m_open = true;
        m_current = 0;
    } catch (...) {
        // The query ends up closed, and changed is still sent so that a listener that began a
        // reset can end it. A table that did load is kept.
        clearResult();
        Q_EMIT changed();
        throw;
    }
    Q_EMIT changed();
    // Sent after changed, so listeners can already read the new rows. An empty result announces
    // row 0 as well, with eof true.
    Q_EMIT currentRowChanged(m_current);
}

void CatalogueQuery::reload()
{
    // Dropping the table forces the file to be read again even if it looks unchanged.
    m_table.reset();
    open();
}

int CatalogueQuery::rowCount() const
{
    if (!m_open)
        return 0;
    // This is the complete count, which can exceed the rows shown so far.
    if (m_wholeTable)
        return m_table->rowCount();
    return m_statement.kind == CatalogueStatement::Kind::DistinctValues
               ? static_cast<int>(m_distinct.size())
               : static_cast<int>(m_rows.size());
}

void CatalogueQuery::showAllRows()
{
    // The index may finish after another statement has replaced the full list, or after open
    // already showed every row; neither needs anything added.
    if (!m_open || !m_wholeTable || !m_table->isIndexReady())
        return;
    const int all = m_table->rowCount();
    if (all <= m_shownRows)
        return;
    // Both ends are inclusive: with 50 rows shown of 4000, rows 50 to 3999 are added.
    Q_EMIT rowsAboutToBeAppended(m_shownRows, all - 1);
    m_shownRows = all;
    Q_EMIT rowsAppended();
}

// A shown row is there without waiting for the index.
bool CatalogueQuery::hasRow(int row) const
{
    return row >= 0 && (row < m_shownRows || row < rowCount());
}

// The row must have passed hasRow, since nothing is checked here. Distinct values have no table
// row.
int CatalogueQuery::tableRow(int row) const
{
    return m_wholeTable ? row : m_rows[static_cast<size_t>(row)];
}

void CatalogueQuery::first()
{
    m_current = 0;
    Q_EMIT currentRowChanged(m_current);
}

void CatalogueQuery::next()
{
    // The position stops one past the last row: with three rows, next goes from 2 to 3, where eof
    // is true, and no further.
    if (eof())
        return;
    ++m_current;
    Q_EMIT currentRowChanged(m_current);
}

bool CatalogueQuery::eof() const
{
    return !hasRow(m_current);
}

void CatalogueQuery::setCurrentRow(int row)
{
    // Ignoring the row already current keeps a view and the query from signalling each other in a
    // loop.
    if (!hasRow(row) || row == m_current)
        return;
    m_current = row;
    Q_EMIT currentRowChanged(m_current);
}

// An unknown name throws, as does any name on a closed query, while a position past the last row
// gives an empty text.
QString CatalogueQuery::fieldText(const QString& name) const
{
    const int column = columnIndex(name);
    if (column < 0)
        throw fieldNotFound(name);
    return text(m_current, column);
}

std::optional<QStringList> CatalogueQuery::currentRowTexts(const QStringList& names) const
{
    std::vector<int> fields;
    for (const QString& name : names) {
        const int column = columnIndex(name);
        // Names are checked before the position, so a missing field throws even when there is no
        // current row.
        if (column < 0)
            throw fieldNotFound(name);
        fields.push_back(m_columnFields[static_cast<size_t>(column)]);
    }
    if (eof())
        return std::nullopt;
    // If the file has changed since it was loaded, the row number may no longer mean the same
    // goods, so nothing is returned.
    if (!m_table->isCurrent())
        return std::nullopt;
    return m_table->rowTexts(tableRow(m_current), fields);
}

QString CatalogueQuery::text(int row, int column) const
{
    if (!hasRow(row) || column < 0 || column >= static_cast<int>(m_columnFields.size()))
        return {};
    // A distinct list has a single column, so the row alone finds the text.
    if (m_statement.kind == CatalogueStatement::Kind::DistinctValues)
        return m_distinct.at(row);
    return m_table->text(tableRow(row), m_columnFields[static_cast<size_t>(column)]);
}

std::optional<QDate> CatalogueQuery::storedDate(int row, int column) const
{
    if (m_statement.kind == CatalogueStatement::Kind::DistinctValues || !hasRow(row) ||
        column < 0 || column >= static_cast<int>(m_columnFields.size()))
        return std::nullopt;
    const int field = m_columnFields[static_cast<size_t>(column)];
    // Only a DBF date field, type D, has a stored date; for others the caller has to use the text.
    if (m_table->dbf().fields()[static_cast<size_t>(field)].type != 'D')
        return std::nullopt;
    return kv::storedDate(m_table->rawValue(tableRow(row), field));
}

// Gives the place in the statement's columns, not the table's field number, which m_columnFields
// holds at that place.
int CatalogueQuery::columnIndex(const QString& name) const
{
    if (!m_open)
        return -1;
    for (qsizetype i = 0; i < m_statement.columns.size(); ++i) {
        if (m_statement.columns.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

} // namespace kv
