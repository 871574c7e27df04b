/*
 * Copies an order into a spreadsheet opened from a template, all through one TOOCalc object. The
 * cells are filled first, then the document is marked unmodified, and its visibility is set last,
 * once the content is complete. An exception in any of these steps closes the hidden document and
 * travels on unchanged.
 */
#include "order/CalcOrderExport.h"

#include "order/CalcDocument.h"
#include "order/TextGrid.h"
#include "platform/LocaleFormat.h"

#include <QDateTime>

#include <algorithm>

namespace kv {

namespace {

QString cellName(char column, int row)
{
    return QLatin1Char(column) + QString::number(row);
}

// Lines i = 1 to n of the grid go to rows i + 1 (row 1 holds the template's titles), the total
// directly under the last line, the note into H1. Every cell is written as text.
void fillOrderSheet(TOOCalc& calc, const CalcOrder& order, const std::function<void()>& lineWritten)
{
    const int rows = std::max(1, order.grid ? order.grid->rowCount() : 1);
    for (int line = 1; line < rows; ++line) {
        if (lineWritten)
            lineWritten();
        calc.SetCellText(cellName('A', line + 1), QString::number(line));
        for (int column = 0; column < 6; ++column)
            calc.SetCellText(cellName(static_cast<char>('B' + column), line + 1),
                             order.grid->cell(column, line));
    }
    calc.SetCellText(cellName('F', rows + 1), QStringLiteral("ИТОГО"));
    calc.SetCellText(cellName('G', rows + 1), order.totalText + QStringLiteral(" руб"));
    calc.SetCellText(QStringLiteral("H1"), QStringLiteral("Сгенерирован: ") +
                                               formatDateAtTime(QDateTime::currentDateTime()) +
                                               QStringLiteral(" клиент:") + order.org);
}

} // namespace

void exportOrderToCalc(const CalcOrder& order, const std::function<void()>& lineWritten,
                       bool showWindow, const OfficeSettings& office)
{
    // Stays outside the try: if the constructor throws, there is no calc object for the handler to
    // close.
    TOOCalc calc(order.templatePath, office);
    try {
        fillOrderSheet(calc, order, lineWritten);
        calc.ClearModified();
        calc.SetVisible(showWindow);
    } catch (...) {
        calc.CloseHiddenDocument();
        throw;
    }
}

void exportOrderToCalc(const CalcOrder& order, const std::function<void()>& lineWritten,
                       bool showWindow)
{
    exportOrderToCalc(order, lineWritten, showWindow, defaultOfficeSettings());
}

} // namespace kv
