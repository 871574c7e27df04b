/*
 * Wraps each grid edit in the notification Qt's item views expect, so that they follow it without
 * a full reset; only setGrid() replaces everything. Row changes are announced before the grid is
 * touched and closed afterwards.
 */
#include "order/TextGridModel.h"

namespace kv {

TextGridModel::TextGridModel(TextGrid grid, QObject* parent)
    : QAbstractTableModel(parent), m_grid(std::move(grid))
{
}

void TextGridModel::setGrid(TextGrid grid)
{
    beginResetModel();
    m_grid = std::move(grid);
    endResetModel();
}

void TextGridModel::setCell(int column, int row, const QString& text)
{
    // Throws outside the grid, before any view is told of a change.
    m_grid.setCell(column, row, text);
    const QModelIndex changed = index(row, column);
    Q_EMIT dataChanged(changed, changed, {Qt::DisplayRole});
}

void TextGridModel::appendRow(const QStringList& texts)
{
    const int row = m_grid.rowCount();
    beginInsertRows({}, row, row);
    m_grid.appendRow(texts);
    endInsertRows();
}

void TextGridModel::removeRow(int row)
{
    // The grid would ignore such a row, but the views would already have been told of a removal.
    if (row < 0 || row >= m_grid.rowCount())
        return;
    beginRemoveRows({}, row, row);
    m_grid.removeRow(row);
    endRemoveRows();
}

void TextGridModel::keepFirstRowOnly()
{
    if (m_grid.rowCount() <= 1)
        return;
    // Both ends are inclusive: with four rows, rows 1 to 3 go.
    beginRemoveRows({}, 1, m_grid.rowCount() - 1);
    m_grid.setRowCount(1);
    endRemoveRows();
}

int TextGridModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells of a flat table have no children.
    return parent.isValid() ? 0 : m_grid.rowCount();
}

int TextGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_grid.columnCount();
}

QVariant TextGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole)
        return {};
    return m_grid.cell(index.column(), index.row());
}

} // namespace kv
