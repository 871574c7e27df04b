#include "order/TextGridModel.h"

#include <algorithm>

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
    m_grid.setCell(column, row, text);
    const QModelIndex changed = index(row, column);
    Q_EMIT dataChanged(changed, changed, {Qt::DisplayRole});
}

void TextGridModel::setRowCount(int rows)
{
    rows = std::max(0, rows);
    const int old = m_grid.rowCount();
    if (rows > old) {
        beginInsertRows({}, old, rows - 1);
        m_grid.setRowCount(rows);
        endInsertRows();
    } else if (rows < old) {
        beginRemoveRows({}, rows, old - 1);
        m_grid.setRowCount(rows);
        endRemoveRows();
    }
}

int TextGridModel::rowCount(const QModelIndex& parent) const
{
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
