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
