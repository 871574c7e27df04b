#pragma once

#include "order/TextGrid.h"

#include <QAbstractTableModel>

namespace kv {

// Table model of a text grid for the grid views: it owns the grid, and every change goes
// through it so the view always shows the grid as it is. Row 0 is an ordinary row (the order
// grid keeps its titles there), so the model has no header texts.
class TextGridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit TextGridModel(TextGrid grid, QObject* parent = nullptr);

    const TextGrid& grid() const { return m_grid; }
    void setGrid(TextGrid grid);
    // The grid's own edits, told to the views as they happen so that their current row and
    // scroll position follow.
    void setCell(int column, int row, const QString& text);
    void appendRow(const QStringList& texts);
    void removeRow(int row);
    // Keeps row 0 (the titles of the order grid) and drops every row below it.
    void keepFirstRowOnly();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    TextGrid m_grid;
};

} // namespace kv
