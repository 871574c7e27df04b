#pragma once

// Saved orders shared by the suites and by the writer program that the crash test kills.
// Plain functions only: the writer links no Qt Test.

#include "config/Configuration.h"
#include "config/IniFile.h"
#include "order/OrderGrid.h"
#include "order/SavedOrder.h"
#include "order/TextGrid.h"
#include "platform/Error.h"

#include <QDir>
#include <QFile>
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

// The number of lines when every line ends with CR LF and nothing else breaks a line, else -1.
inline qsizetype crLfLineCount(const QByteArray& bytes)
{
    qsizetype lines = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes.at(i) == '\r') {
            if (i + 1 == bytes.size() || bytes.at(i + 1) != '\n')
                return -1;
            ++i;
            ++lines;
        } else if (bytes.at(i) == '\n') {
            return -1;
        }
    }
    return bytes.isEmpty() || bytes.endsWith("\r\n") ? lines : -1;
}

// Empty when the grids are equal; else where they first differ.
inline QString firstDifference(const TextGrid& actual, const TextGrid& expected)
{
    if (actual.columnCount() != expected.columnCount() || actual.rowCount() != expected.rowCount())
        return QStringLiteral("%1 × %2 cells instead of %3 × %4")
            .arg(actual.columnCount())
            .arg(actual.rowCount())
            .arg(expected.columnCount())
            .arg(expected.rowCount());
    for (int column = 0; column < expected.columnCount(); ++column) {
        for (int row = 0; row < expected.rowCount(); ++row) {
            if (actual.cell(column, row) != expected.cell(column, row))
                return QStringLiteral("cell (%1, %2): «%3» instead of «%4»")
                    .arg(column)
                    .arg(row)
                    .arg(actual.cell(column, row), expected.cell(column, row));
        }
    }
    return {};
}

// What is wrong with a data folder that generated orders were saved into, once the program
// has started on it (completeInterruptedSave has run); empty when nothing: temp.zak holds a
// complete generated order of one size, SumCol is that order's total, and nothing but the
// two files is left. lines gets the order's size.
inline QString problemWithSavedOrder(const QString& dataDir, int* lines = nullptr)
{
    const QString orderPath = dataDir + QLatin1String(kSavedOrderFile);
    TextGrid order;
    try {
        order = loadSavedOrder(orderPath);
    } catch (const Error& error) {
        return error.message();
    }
    const int size = order.rowCount() - 1;
    if (lines)
        *lines = size;
    if (size < 1 || size > kMaxGeneratedLines)
        return QStringLiteral("an order of %1 lines").arg(size);
    const QString difference = firstDifference(order, generatedOrder(size));
    if (!difference.isEmpty())
        return QStringLiteral("order of %1 lines: %2").arg(size).arg(difference);
    QFile file(orderPath);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("temp.zak cannot be read again");
    const qsizetype fileLines = crLfLineCount(file.readAll());
    if (fileLines != 2 + kOrderColumnCount * (size + 1))
        return QStringLiteral("order of %1 lines in a file of %2 lines").arg(size).arg(fileLines);

    const QString total =
        ini::readValue(dataDir + QLatin1String(kProfileFile), QStringLiteral("Works"),
                       QStringLiteral("SumCol"), QStringLiteral("<none>"));
    if (total != generatedTotal(size))
        return QStringLiteral("SumCol %1 beside an order of %2 lines (total %3)")
            .arg(total)
            .arg(size)
            .arg(generatedTotal(size));

    const QStringList entries = QDir(dataDir).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    if (entries !=
        QStringList{QString::fromLatin1(kProfileFile), QString::fromLatin1(kSavedOrderFile)})
        return QStringLiteral("the folder holds %1").arg(entries.join(QStringLiteral(", ")));
    return {};
}

} // namespace kv::test
