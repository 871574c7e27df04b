/*
 * Stores a text table in one flat list, row after row, and keeps every cell on a single line.
 * Texts enter through setCell() or appendRow(), which both pass them through oneLineText(). The
 * list's length must stay columns times rows, since cell addresses are computed from the column
 * count.
 */
#include "order/TextGrid.h"

#include <algorithm>
#include <stdexcept>

namespace kv {
namespace {

bool breaksLine(QChar c)
{
    return c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
           c == QChar::ParagraphSeparator;
}

} // namespace

QString oneLineText(const QString& text)
{
    if (std::none_of(text.cbegin(), text.cend(), breaksLine))
        return text; // the common case costs no copy
    QString line;
    line.reserve(text.size());
    for (qsizetype at = 0; at < text.size(); ++at) {
        const QChar c = text.at(at);
        if (!breaksLine(c)) {
            line += c;
            continue;
        }
        // Skips the LF of a pair so that it yields one blank: "a\r\nb" becomes "a b", whereas
        // "a\n\nb" gets two.
        if (c == QLatin1Char('\r') && at + 1 < text.size() && text.at(at + 1) == QLatin1Char('\n'))
            ++at;
        line += QLatin1Char(' ');
    }
    return line;
}

TextGrid::TextGrid(int columns, int rows)
{
    resize(columns, rows);
}

void TextGrid::setRowCount(int rows)
{
    resize(m_columns, rows);
}

QString TextGrid::cell(int column, int row) const
{
    if (column < 0 || column >= m_columns || row < 0 || row >= m_rows)
        return {};
    return m_cells.at(row * m_columns + column);
}

void TextGrid::setCell(int column, int row, const QString& text)
{
    if (column < 0 || column >= m_columns || row < 0 || row >= m_rows)
        throw std::out_of_range("TextGrid::setCell outside the grid");
    // In a six-column grid, column 2 of row 1 is element 1 × 6 + 2 = 8.
    m_cells[row * m_columns + column] = oneLineText(text);
}

void TextGrid::appendRow(const QStringList& texts)
{
    // value() gives an empty text past the end of the list, and texts beyond the last column are
    // ignored.
    for (int column = 0; column < m_columns; ++column)
        m_cells.append(oneLineText(texts.value(column)));
    ++m_rows;
}

void TextGrid::removeRow(int row)
{
    if (row < 0 || row >= m_rows)
        return;
    m_cells.remove(qsizetype(row) * m_columns, m_columns);
    --m_rows;
}

void TextGrid::resize(int columns, int rows)
{
    columns = std::max(0, columns);
    rows = std::max(0, rows);
    if (columns == m_columns && rows == m_rows)
        return;
    QStringList cells;
    cells.reserve(qsizetype(columns) * rows);
    for (int row = 0; row < rows; ++row) {
        // cell() still addresses the old layout here, so the members may change only after the
        // copy; positions new to the grid read as empty.
        for (int column = 0; column < columns; ++column)
            cells.append(cell(column, row));
    }
    m_cells = std::move(cells);
    m_columns = columns;
    m_rows = rows;
}

} // namespace kv
