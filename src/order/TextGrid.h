#pragma once

#include <QString>
#include <QStringList>

namespace kv {

// A text as a cell holds it: on one line. The grid file keeps one cell per line, so a line
// break in a cell would shift every later cell; each control character (C0, DEL, C1, a CR LF
// pair counting as one) and the line and paragraph separators U+2028 and U+2029 become a blank.
QString oneLineText(const QString& text);

// A grid of text cells addressed as (column, row), like the order grid: every cell holds a
// text on one line (oneLineText), the empty text by default. Changing a count keeps the cells
// that stay inside.
class TextGrid
{
public:
    TextGrid() = default;
    TextGrid(int columns, int rows);

    int columnCount() const { return m_columns; }
    int rowCount() const { return m_rows; }
    void setRowCount(int rows);

    // Outside the grid a cell reads as the empty text.
    QString cell(int column, int row) const;
    // Throws std::out_of_range outside the grid: writing there is a programming error.
    void setCell(int column, int row, const QString& text);
    // Appends a row holding the texts, one per column; missing texts are empty.
    void appendRow(const QStringList& texts);
    // The rows below move up by one; outside the grid nothing happens.
    void removeRow(int row);

    bool operator==(const TextGrid&) const = default;

private:
    void resize(int columns, int rows);

    int m_columns = 0;
    int m_rows = 0;
    QStringList m_cells; // row by row
};

} // namespace kv
