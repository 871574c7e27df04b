#pragma once

// Saved orders shared by the suites and by the writer program that the crash test kills.
// Plain functions only: the writer links no Qt Test.

#include "order/OrderGrid.h"
#include "order/TextGrid.h"

#include <QString>
#include <QStringList>

namespace kv::test {

// One order line, 2612 Бумага А4, as temp.zak holds it: counts, then column by column.
inline QStringList savedOrderWithOneLine()
{
    return {QStringLiteral("6"),
            QStringLiteral("2"),
            QStringLiteral("Штрих-Код"),
            QStringLiteral("2612"),
            QStringLiteral("Наименование"),
            QStringLiteral("Бумага А4"),
            QStringLiteral("Ед"),
            QStringLiteral("пач"),
            QStringLiteral("Кол-во"),
            QStringLiteral("2"),
            QStringLiteral("Цена"),
            QStringLiteral("150,5"),
            QStringLiteral("Сумма"),
            QStringLiteral("301")};
}

// The same order as the grid in memory.
inline TextGrid orderWithOneLine()
{
    TextGrid grid = emptyOrderGrid();
    grid.appendRow({QStringLiteral("2612"), QStringLiteral("Бумага А4"), QStringLiteral("пач"),
                    QStringLiteral("2"), QStringLiteral("150,5"), QStringLiteral("301")});
    return grid;
}

// Generated orders: every text follows from the order's size and the line, so that a reader
// can tell a complete order of n lines from a torn one or from a mix of two orders. The texts
// carry what a careless writer or reader would spoil: ё and №, blanks at either end, INI
// syntax, decimal commas, empty cells. The sum is never empty, so a file cut short shows.
inline QString generatedCell(int lines, int column, int row)
{
    const QString n = QString::number(lines);
    const QString r = QString::number(row);
    switch (column) {
    case kCodeColumn:
        return QString::number(qint64(lines) * 100000 + row);
    case kNameColumn:
        switch (row % 5) {
        case 0:
            return QStringLiteral("  Ёлка №%1 «ёжик» %2  ").arg(r, n);
        case 1:
            return QStringLiteral("Тетрадь; 12 л. =%1= [%2]").arg(r, n);
        case 2:
            return {};
        case 3:
            return QStringLiteral("[Works] SumCol=%1/%2").arg(n, r);
        default:
            return QStringLiteral("; Бумага А4 %1 ").arg(n + QLatin1Char('-') + r);
        }
    case kUnitColumn:
        return row % 3 == 0 ? QString() : QStringLiteral("шт");
    case kQuantityColumn:
        return QString::number(row % 17 + 1);
    case kPriceColumn:
        return QStringLiteral("%1,%2").arg(n).arg(row % 100, 2, 10, QLatin1Char('0'));
    default:
        return QStringLiteral("%1,5").arg(qint64(lines) * 1000 + row);
    }
}

inline TextGrid generatedOrder(int lines)
{
    TextGrid grid = emptyOrderGrid();
    grid.setRowCount(lines + 1);
    for (int row = 1; row <= lines; ++row) {
        for (int column = 0; column < kOrderColumnCount; ++column)
            grid.setCell(column, row, generatedCell(lines, column, row));
    }
    return grid;
}

inline QString generatedTotal(int lines)
{
    return QStringLiteral("%1,25").arg(lines);
}

// The writer goes through the sizes 1 to kMaxGeneratedLines in this order, small and large
// in turn.
inline constexpr int kMaxGeneratedLines = 3000;
inline int nextGeneratedSize(int lines)
{
    return (lines - 1 + 1237) % kMaxGeneratedLines + 1;
}

} // namespace kv::test
