#pragma once

// libxlsxwriter is not linked: it comes into the program, with its zip and crypto libraries, only
// at the first Excel export, so the start does not pay for it. Its headers give the types and
// constants; the functions are the ones below, resolved from the loaded library.

#include <QString>

#include <xlsxwriter.h>

namespace kv {

// The functions of libxlsxwriter the Excel export calls, each of its own exact type.
struct XlsxWriterFunctions
{
    decltype(&workbook_new_opt) workbookNewOpt = nullptr;
    decltype(&workbook_add_worksheet) workbookAddWorksheet = nullptr;
    decltype(&workbook_add_format) workbookAddFormat = nullptr;
    decltype(&format_set_num_format_index) formatSetNumFormatIndex = nullptr;
    decltype(&worksheet_set_column) worksheetSetColumn = nullptr;
    decltype(&worksheet_write_string) worksheetWriteString = nullptr;
    decltype(&worksheet_write_blank) worksheetWriteBlank = nullptr;
    decltype(&workbook_close) workbookClose = nullptr;
};

// libxlsxwriter's functions, loaded at the first call. Throws Error with a Russian message for a
// missing library or one without a function the export needs; the next call tries again (the
// library may have been installed meanwhile).
const XlsxWriterFunctions& xlsxWriterLibrary();

// Where the next load looks instead of libxlsxwriter's own file; empty: libxlsxwriter's again.
// For the tests that try a machine without it. The functions loaded before are forgotten, not
// unloaded.
void setXlsxWriterLibraryFileForTests(const QString& file);

} // namespace kv
