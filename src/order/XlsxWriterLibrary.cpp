/*
 * Loads the spreadsheet library at run time, on first use, and hands out its functions as a table
 * of pointers. xlsxWriterLibrary() fills a cached table through load() and returns that same table
 * on later calls; the test hook changes the file and empties the cache.
 */
#include "order/XlsxWriterLibrary.h"

#include "platform/SystemLibrary.h"

#include <optional>

namespace kv {
namespace {

// libxlsxwriter's file as the system's package installs it, and the package that brings it.
#if defined(Q_OS_WIN)
const QStringList kFiles{QStringLiteral("xlsxwriter.dll"), QStringLiteral("libxlsxwriter.dll")};
const QString kAdvice = QStringLiteral("Переустановите программу.");
#else
const QStringList kFiles{QStringLiteral("libxlsxwriter.so.4")};
const QString kAdvice = QStringLiteral("Установите пакет libxlsxwriter4.");
#endif
// Must stay below kFiles and kAdvice, which it copies: constants in one file are initialised from
// top to bottom.
const SystemLibraryName kLibrary{QStringLiteral("libxlsxwriter"), kFiles,
                                 QStringLiteral("выгрузка в MSExcel недоступна."), kAdvice};

QString& fileForTests()
{
    static QString file;
    return file;
}

std::optional<XlsxWriterFunctions>& loaded()
{
    static std::optional<XlsxWriterFunctions> functions;
    return functions;
}

XlsxWriterFunctions load()
{
    SystemLibrary library(kLibrary, fileForTests());
    XlsxWriterFunctions f;
    library.resolve("workbook_new_opt", f.workbookNewOpt);
    library.resolve("workbook_add_worksheet", f.workbookAddWorksheet);
    library.resolve("workbook_add_format", f.workbookAddFormat);
    library.resolve("format_set_num_format_index", f.formatSetNumFormatIndex);
    library.resolve("worksheet_set_column", f.worksheetSetColumn);
    library.resolve("worksheet_write_string", f.worksheetWriteString);
    library.resolve("worksheet_write_blank", f.worksheetWriteBlank);
    library.resolve("workbook_close", f.workbookClose);
    return f;
}

} // namespace

const XlsxWriterFunctions& xlsxWriterLibrary()
{
    std::optional<XlsxWriterFunctions>& functions = loaded();
    // The cache is filled only once load() returns, so an exception leaves it empty and the next
    // call tries again.
    if (!functions)
        functions = load();
    return *functions;
}

void setXlsxWriterLibraryFileForTests(const QString& file)
{
    fileForTests() = file;
    // Without this, a table loaded earlier would hide the new file. References already handed out
    // are no longer valid afterwards.
    loaded().reset();
}

} // namespace kv
