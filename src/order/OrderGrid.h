#pragma once

#include "order/TextGrid.h"

#include <QList>
#include <QStringList>

namespace kv {

// The order as a text grid: six columns, row 0 the titles, rows 1 to n the order lines.
inline constexpr int kOrderColumnCount = 6;
// The columns of an order line.
enum OrderColumn : int
{
    kCodeColumn,
    kNameColumn,
    kUnitColumn,
    kQuantityColumn,
    kPriceColumn,
    kSumColumn
};

QStringList orderColumnTitles();
// Column widths of the order grid view, in pixels.
QList<int> orderColumnWidths();
// Writes the titles into row 0.
void writeOrderTitles(TextGrid& grid);
// Titles only: the empty order.
TextGrid emptyOrderGrid();

} // namespace kv
