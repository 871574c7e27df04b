/*
 * Supplies the order grid's fixed titles and widths; an empty order is a one-row grid with the
 * titles written in.
 */
#include "order/OrderGrid.h"

namespace kv {

QStringList orderColumnTitles()
{
    // The sequence must match OrderColumn, as must the widths below, because titles are placed by
    // position.
    return {QStringLiteral("Штрих-Код"), QStringLiteral("Наименование"), QStringLiteral("Ед"),
            QStringLiteral("Кол-во"),    QStringLiteral("Цена"),         QStringLiteral("Сумма")};
}

QList<int> orderColumnWidths()
{
    return {93, 431, 50, 50, 50, 50};
}

void writeOrderTitles(TextGrid& grid)
{
    const QStringList titles = orderColumnTitles();
    for (int column = 0; column < titles.size(); ++column)
        grid.setCell(column, 0, titles.at(column));
}

TextGrid emptyOrderGrid()
{
    TextGrid grid(kOrderColumnCount, 1);
    writeOrderTitles(grid);
    return grid;
}

} // namespace kv
