#include "order/XlsxWriterLibrary.h"

#include "platform/Error.h"

#include <QLibrary>
#include <QStringList>

#include <optional>

namespace kv {
namespace {

// libxlsxwriter's file as the system's package installs it, and the package that brings it.
#if defined(Q_OS_WIN)
const QStringList kLibraryFiles{QStringLiteral("xlsxwriter.dll"),
                                QStringLiteral("libxlsxwriter.dll")};
const QString kPackageAdvice = QStringLiteral("Переустановите программу.");
#else
const QStringList kLibraryFiles{QStringLiteral("libxlsxwriter.so.4")};
const QString kPackageAdvice = QStringLiteral("Установите пакет libxlsxwriter4.");
#endif

const QString kUnavailable = QStringLiteral("выгрузка в MSExcel недоступна.");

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

// The library stays loaded to the end (QLibrary unloads only when told to): a later export
// calls it again.
void openLibrary(QLibrary& library)
{
    const QStringList files =
        fileForTests().isEmpty() ? kLibraryFiles : QStringList{fileForTests()};
    for (const QString& file : files) {
        library.setFileName(file);
        if (library.load())
            return;
    }
    // The system's text names what is missing for whoever looks at the terminal.
    qWarning("%s", qPrintable(library.errorString()));
    throw Error(QStringLiteral("Не удалось загрузить библиотеку libxlsxwriter (%1): ")
                    .arg(files.join(QStringLiteral(", "))) +
                kUnavailable + QLatin1Char(' ') + kPackageAdvice);
}

template <typename Function> void resolve(QLibrary& library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(library.resolve(name));
    if (!function)
        throw Error(
            QStringLiteral("Библиотека libxlsxwriter (%1) не подходит, в ней нет функции %2: ")
                .arg(library.fileName(), QLatin1String(name)) +
            kUnavailable + QLatin1Char(' ') + kPackageAdvice);
}

XlsxWriterFunctions load()
{
    QLibrary library;
    openLibrary(library);
    XlsxWriterFunctions f;
    resolve(library, "workbook_new_opt", f.workbookNewOpt);
    resolve(library, "workbook_add_worksheet", f.workbookAddWorksheet);
    resolve(library, "workbook_add_format", f.workbookAddFormat);
    resolve(library, "format_set_num_format_index", f.formatSetNumFormatIndex);
    resolve(library, "worksheet_set_column", f.worksheetSetColumn);
    resolve(library, "worksheet_write_string", f.worksheetWriteString);
    resolve(library, "worksheet_write_blank", f.worksheetWriteBlank);
    resolve(library, "workbook_close", f.workbookClose);
    return f;
}

} // namespace

const XlsxWriterFunctions& xlsxWriterLibrary()
{
    std::optional<XlsxWriterFunctions>& functions = loaded();
    if (!functions)
        functions = load();
    return *functions;
}

void setXlsxWriterLibraryFileForTests(const QString& file)
{
    fileForTests() = file;
    loaded().reset();
}

} // namespace kv
