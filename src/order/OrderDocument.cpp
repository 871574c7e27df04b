/*
 * Renders an order as HTML, one piece of markup per list entry: a bold heading with organisation,
 * region, date and time, then a table holding the grid's rows, then a total row. The caller's list
 * is emptied first and carries the result back.
 */
#include "order/OrderDocument.h"

#include "platform/LocaleFormat.h"

namespace kv {

void BuildOrderHtml(const OrderDocumentSource& source, QStringList& lines)
{
    lines.clear();
    const TextGrid& grid = source.cells;
    // Six fixed entries, plus one per cell and two row tags per grid row: 3 rows of 6 columns
    // reserve 6 + 3 * 8 = 30.
    lines.reserve(6 + grid.rowCount() * (grid.columnCount() + 2));
    lines.append(QStringLiteral("<html> "));
    lines.append(QStringLiteral("<body><b>") + source.organisation + QStringLiteral(" | ") +
                 source.region + QStringLiteral(" | ") + formatShortDate(source.builtAt.date()) +
                 QStringLiteral(" | ") + formatLongTime(source.builtAt.time()) +
                 QStringLiteral("</b>"));
    lines.append(QStringLiteral(R"( <table style="text-align: left; width: 100%;" border="1">)"));
    const QString height = QString::number(source.rowHeight);
    for (int row = 0; row < grid.rowCount(); ++row) {
        lines.append(QStringLiteral("  <tr>"));
        for (int column = 0; column < grid.columnCount(); ++column) {
            const QString text = grid.cell(column, row);
            const int width = source.columnWidths.value(column);
            lines.append(QStringLiteral(R"(    <td width=")") + QString::number(width) +
                         QStringLiteral(R"(" height=")") + height +
                         QStringLiteral(R"("><font color="#000000" face="Arial">)") +
                         (text.isEmpty() ? QStringLiteral(" ") : text) +
                         QStringLiteral("</font></td>"));
        }
        lines.append(QStringLiteral("</tr>"));
    }
    // Five empty cells put the total in the sixth column, whatever the grid's column count.
    lines.append(QStringLiteral("  <tr><td></td><td></td><td></td><td></td><td></td><td><b>") +
                 source.total + QStringLiteral("</b></td></tr></table>"));
    lines.append(QStringLiteral("</body>"));
    lines.append(QStringLiteral("</html>"));
}

} // namespace kv
