#include "order/GridToExcel.h"

#include "order/TextGrid.h"
#include "order/XlsxWriterLibrary.h"
#include "platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <algorithm>
#include <locale.h>

namespace kv {
namespace {

// The built-in number format "@": the cell holds text, whatever it looks like.
constexpr uint8_t kTextFormatIndex = 49;
// Above this many cells a workbook is written in libxlsxwriter's constant-memory mode, which
// keeps one row in memory instead of the whole sheet.
constexpr qint64 kConstantMemoryCells = 100'000;
// Column widths, in characters, fitted to the longest text of a column (small grids only).
constexpr double kMinColumnWidth = 8.43;
constexpr double kMaxColumnWidth = 60;
// Names tried for one workbook before the export gives up: " (2)" to " (999)".
constexpr int kMaxNameAttempts = 999;

QString columnLetters(int col)
{
    // Bijective base 26: 1 -> A, 26 -> Z, 27 -> AA, 702 -> ZZ.
    QString letters;
    while (col > 0) {
        const int m = (col - 1) % 26;
        letters.prepend(QChar(u'A' + m));
        col = (col - 1) / 26;
    }
    return letters;
}

// The file names of one export: "Заказ 2026-12-21 12-30-05.xlsx", with several workbooks
// "Заказ 2026-12-21 12-30-05 книга 1 из 2.xlsx"; attempt 2 and on add " (attempt)".
QString workbookName(const ExcelDestination& destination, int workbook, int workbooks, int attempt)
{
    QString name = destination.baseName + QLatin1Char(' ') +
                   destination.time.toString(QStringLiteral("yyyy-MM-dd HH-mm-ss"));
    if (workbooks > 1)
        name += QStringLiteral(" книга %1 из %2").arg(workbook).arg(workbooks);
    if (attempt > 1)
        name += QStringLiteral(" (%1)").arg(attempt);
    return name + QStringLiteral(".xlsx");
}

// libxlsxwriter prints the numbers of the markup (column widths, row heights) with the C
// library, which follows LC_NUMERIC: under the user's Russian locale that gives "10,7109375",
// which spreadsheet programs misread or refuse. While it lives, this thread formats numbers the
// C way; the rest of the program and its other threads keep the user's locale.
class CNumbersInThisThread
{
public:
    CNumbersInThisThread()
    {
        // The thread's other categories stay as they are; only the numbers change.
        const locale_t base = ::duplocale(::uselocale(locale_t(nullptr)));
        if (base == locale_t(nullptr))
            return;
        m_numbers = ::newlocale(LC_NUMERIC_MASK, "C", base);
        if (m_numbers == locale_t(nullptr)) {
            ::freelocale(base);
            return;
        }
        m_previous = ::uselocale(m_numbers);
    }
    ~CNumbersInThisThread()
    {
        if (m_numbers == locale_t(nullptr))
            return;
        ::uselocale(m_previous);
        ::freelocale(m_numbers);
    }
    CNumbersInThisThread(const CNumbersInThisThread&) = delete;
    CNumbersInThisThread& operator=(const CNumbersInThisThread&) = delete;

    // False only when the C library had no memory for the locale.
    bool active() const { return m_numbers != locale_t(nullptr); }

private:
    locale_t m_numbers = locale_t(nullptr);
    locale_t m_previous = locale_t(nullptr);
};

// Fills one workbook: block row `workbook` (from 0) of the grid, every sheet of it.
class WorkbookWriter
{
public:
    WorkbookWriter(const XlsxWriterFunctions& xlsx, const CellGrid& grid, const ExcelBlocks& blocks,
                   int workbook)
        : m_xlsx(xlsx), m_grid(grid), m_blocks(blocks), m_firstRow(qint64(workbook) * kSheetRows)
    {
    }

    // Writes the workbook to path (a file of ours, replaced); false on any failure.
    bool write(const QString& path, const QString& prefix)
    {
        const CNumbersInThisThread cNumbers;
        if (!cNumbers.active())
            return false;
        const qint64 cells = qint64(m_blocks.rows) * m_blocks.columns * m_blocks.sheets;
        m_constantMemory = cells > kConstantMemoryCells;
        lxw_workbook_options options{};
        options.constant_memory = m_constantMemory ? LXW_TRUE : LXW_FALSE;
        const QByteArray fileName = QFile::encodeName(path);
        lxw_workbook* workbook = m_xlsx.workbookNewOpt(fileName.constData(), &options);
        if (!workbook)
            return false;
        lxw_format* text = m_xlsx.workbookAddFormat(workbook);
        bool ok = text != nullptr;
        if (ok)
            m_xlsx.formatSetNumFormatIndex(text, kTextFormatIndex);
        for (int sheet = 0; ok && sheet < m_blocks.sheets; ++sheet) {
            const QByteArray name = (prefix + QString::number(sheet + 1)).toUtf8();
            lxw_worksheet* worksheet = m_xlsx.workbookAddWorksheet(workbook, name.constData());
            ok = worksheet && writeSheet(worksheet, sheet, text);
        }
        // Closing also frees the workbook; a workbook that failed half-way is written too and
        // then removed by the caller.
        const lxw_error closed = m_xlsx.workbookClose(workbook);
        return ok && closed == LXW_NO_ERROR;
    }

private:
    bool writeSheet(lxw_worksheet* worksheet, int sheet, lxw_format* text)
    {
        const int firstColumn = sheet * kSheetColumns;
        if (!m_constantMemory)
            fitColumns(worksheet, firstColumn);
        for (int i = 0; i < m_blocks.rows; ++i) {
            const qint64 row = m_firstRow + i;
            for (int c = 0; c < m_blocks.columns; ++c) {
                const int column = firstColumn + c;
                const QString value =
                    inGrid(column, row) ? m_grid.cell(column, static_cast<int>(row)) : QString();
                lxw_error error;
                if (value.isEmpty()) {
                    // Blank, but formatted: what the user types there later stays text too.
                    error = m_xlsx.worksheetWriteBlank(worksheet, i, lxw_col_t(c), text);
                } else {
                    const QByteArray utf8 = value.toUtf8();
                    error = m_xlsx.worksheetWriteString(worksheet, i, lxw_col_t(c),
                                                        utf8.constData(), text);
                }
                if (error != LXW_NO_ERROR)
                    return false;
            }
        }
        return true;
    }

    bool inGrid(int column, qint64 row) const
    {
        return column < m_grid.columnCount() && row < m_grid.rowCount();
    }

    void fitColumns(lxw_worksheet* worksheet, int firstColumn) const
    {
        for (int c = 0; c < m_blocks.columns; ++c) {
            const int column = firstColumn + c;
            qsizetype longest = 0;
            for (int i = 0; i < m_blocks.rows; ++i) {
                const qint64 row = m_firstRow + i;
                if (inGrid(column, row))
                    longest = std::max(longest, m_grid.cell(column, int(row)).size());
            }
            const double width = std::clamp(double(longest) + 1, kMinColumnWidth, kMaxColumnWidth);
            m_xlsx.worksheetSetColumn(worksheet, lxw_col_t(c), lxw_col_t(c), width, nullptr);
        }
    }

    const XlsxWriterFunctions& m_xlsx;
    const CellGrid& m_grid;
    const ExcelBlocks m_blocks;
    const qint64 m_firstRow;
    bool m_constantMemory = false;
};

// A new empty file in the folder for the workbook to be written into, created by us (with the
// user's usual permissions) so that nothing else is ever written over.
QString stagingFile(const QString& folder)
{
    const QDir dir(folder);
    for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
        const QString path =
            dir.filePath(QStringLiteral(".kvaltor-%1.xlsx")
                             .arg(QRandomGenerator::global()->generate64(), 0, 36));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return path;
        if (!QFileInfo::exists(path))
            return {}; // the folder refuses new files
    }
    return {};
}

// Moves the finished workbook to the first free name of its series. The rename never
// replaces an existing file, so a file that appears meanwhile is skipped, not overwritten.
QString publish(const QString& staged, const ExcelDestination& destination, int workbook,
                int workbooks)
{
    const QDir folder(destination.folder);
    for (int attempt = 1; attempt <= kMaxNameAttempts; ++attempt) {
        const QString target =
            folder.filePath(workbookName(destination, workbook, workbooks, attempt));
        try {
            if (placeWithoutReplacing(staged, target))
                return target;
        } catch (const FileError&) {
            return {}; // not a taken name: the folder refuses the file
        }
    }
    return {};
}

} // namespace

int TextGridCells::columnCount() const
{
    return m_grid.columnCount();
}

int TextGridCells::rowCount() const
{
    return m_grid.rowCount();
}

QString TextGridCells::cell(int column, int row) const
{
    return m_grid.cell(column, row);
}

QString CellReference(int row, int col)
{
    if (row < 1 || col < 1)
        return {};
    return columnLetters(col) + QString::number(row);
}

QString ExcelBlocks::range() const
{
    if (rows < 1 || columns < 1)
        return {};
    return QStringLiteral("A1:") + CellReference(rows, columns);
}

ExcelBlocks excelBlocks(int columns, int rows)
{
    const qint64 c = std::max(columns, 0);
    const qint64 r = std::max(rows, 0);
    ExcelBlocks blocks;
    blocks.workbooks = std::max<int>(1, int((r + kSheetRows - 1) / kSheetRows));
    blocks.sheets = std::max<int>(1, int((c + kSheetColumns - 1) / kSheetColumns));
    blocks.rows = int(std::min<qint64>(r, kSheetRows));
    blocks.columns = int(std::min<qint64>(c, kSheetColumns));
    return blocks;
}

QString excelExportFolder()
{
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        documents = QDir::homePath();
    return QDir(documents).filePath(QStringLiteral("Kvaltor"));
}

bool GridToExcel(const CellGrid& grid, const QString& prefix, bool visible,
                 const ExcelDestination& requested, QStringList* written)
{
    // One time for all the workbooks of the export, so their names go together.
    // Before anything is made: without the library the export does not start.
    const XlsxWriterFunctions& xlsx = xlsxWriterLibrary();
    ExcelDestination destination = requested;
    if (!destination.time.isValid())
        destination.time = QDateTime::currentDateTime();
    const ExcelBlocks blocks = excelBlocks(grid.columnCount(), grid.rowCount());
    QStringList files;
    const auto fail = [&files, written] {
        // A part of an export is no export: the user would take it for the whole grid.
        for (const QString& file : std::as_const(files))
            QFile::remove(file);
        if (written)
            written->clear();
        return false;
    };

    if (destination.folder.isEmpty() || !QDir().mkpath(destination.folder))
        return fail();
    for (int workbook = 0; workbook < blocks.workbooks; ++workbook) {
        // Written under a name of its own first, so a failed write never leaves a broken file
        // under the export's name.
        const QString staged = stagingFile(destination.folder);
        if (staged.isEmpty())
            return fail();
        WorkbookWriter writer(xlsx, grid, blocks, workbook);
        const QString file = writer.write(staged, prefix)
                                 ? publish(staged, destination, workbook + 1, blocks.workbooks)
                                 : QString();
        if (file.isEmpty()) {
            QFile::remove(staged);
            return fail();
        }
        files.append(file);
    }
    if (written)
        *written = files;
    if (visible && destination.open) {
        for (const QString& file : std::as_const(files))
            destination.open(file);
    }
    return true;
}

} // namespace kv
