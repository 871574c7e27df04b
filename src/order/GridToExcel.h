#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

namespace kv {

class TextGrid;

// What the writer reads: a grid of text cells addressed as (column, row), both from 0. The
// writer asks only for cells inside the counts, so a grid may compute its cells instead of
// holding them.
class CellGrid
{
public:
    virtual ~CellGrid() = default;
    virtual int columnCount() const = 0;
    virtual int rowCount() const = 0;
    virtual QString cell(int column, int row) const = 0;
};

// A text grid (the order grid) seen as a cell grid; it must outlive the adapter.
class TextGridCells final : public CellGrid
{
public:
    explicit TextGridCells(const TextGrid& grid) : m_grid(grid) {}
    int columnCount() const override;
    int rowCount() const override;
    QString cell(int column, int row) const override;

private:
    const TextGrid& m_grid;
};

// The worksheet limits the writer keeps: a grid larger than one worksheet is spread over
// several worksheets of this many columns and several workbooks of this many rows.
inline constexpr int kSheetColumns = 256;
inline constexpr int kSheetRows = 65536;

// The "A1" notation: column letters (1 -> A, 27 -> AA, 256 -> IV) and the row in decimal.
// Rows and columns count from 1; outside that the result is empty.
QString CellReference(int row, int col);

// How a grid of C columns and R rows is cut into blocks.
struct ExcelBlocks
{
    int workbooks = 0; // ceil(R / 65536), at least 1
    int sheets = 0;    // in every workbook: ceil(C / 256), at least 1
    int rows = 0;      // of the filled range on every sheet: min(R, 65536)
    int columns = 0;   // min(C, 256)

    // "A1:" + CellReference(rows, columns); empty for a grid without cells.
    QString range() const;
    bool operator==(const ExcelBlocks&) const = default;
};

// An empty grid still gives one workbook with one (empty) sheet, so the user sees that the
// export ran rather than nothing at all. Negative counts count as 0.
ExcelBlocks excelBlocks(int columns, int rows);

// Where the exports go: the folder "Kvaltor" in the user's documents folder (the home folder
// when the desktop names none).
QString excelExportFolder();

using WorkbookOpener = std::function<void(const QString& path)>;

struct ExcelDestination
{
    QString folder; // created when missing
    // The file names: baseName, a blank and the time, e.g. "Заказ 2026-12-21 12-30-05.xlsx".
    QString baseName;
    QDateTime time;      // of the export; invalid: now
    WorkbookOpener open; // with visible: runs for every workbook once all are written
};

// Writes the grid into new Excel workbooks (.xlsx), one per block of 65536 rows, each with
// the worksheets prefix + 1 to prefix + S of 256 columns. Every cell of the filled range is
// formatted as text ("@"), the cells the grid lacks included, so texts such as 0012 or 1,5
// stay texts. Several workbooks are numbered in their names (" книга 1 из 2"); a name that is
// taken gets " (2)", " (3)" and so on: an existing file is never replaced. Returns true when every
// workbook was written (and, with visible, handed to open); false when any could not be
// written, and then none of this export's files is left behind. written receives the paths.
// Throws Error, before anything is written, when libxlsxwriter cannot be loaded
// (XlsxWriterLibrary.h).
bool GridToExcel(const CellGrid& grid, const QString& prefix, bool visible,
                 const ExcelDestination& destination, QStringList* written = nullptr);

} // namespace kv
