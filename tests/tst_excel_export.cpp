// The grid-to-Excel writer: the A1 notation, how a grid is cut into sheets and workbooks, and
// the workbooks themselves, read back with a reader of the standard library (zipfile and
// ElementTree under /usr/bin/python3), not with the library that wrote them.

#include "order/GridToExcel.h"
#include "order/OrderGrid.h"
#include "order/TextGrid.h"
#include "order/XlsxWriterLibrary.h"

#include "support/TestFiles.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <clocale>
#include <memory>

using namespace kv;

namespace {

// A cell as the reader saw it: text (null for a blank cell) and the number format.
struct ReadCell
{
    QJsonValue text;
    int numFmtId = -1;
};

struct ReadSheet
{
    QString name;
    QStringList order; // references in document order
    QHash<QString, ReadCell> cells;
};

QJsonDocument runReader(const QStringList& arguments)
{
    QProcess reader;
    reader.start(QStringLiteral(KVALTOR_SYSTEM_PYTHON),
                 QStringList{QStringLiteral(KVALTOR_SOURCE_DIR "/tests/tools/read_xlsx.py")} +
                     arguments);
    if (!reader.waitForFinished(60'000) || reader.exitCode() != 0) {
        qWarning("%s", reader.readAllStandardError().constData());
        return {};
    }
    return QJsonDocument::fromJson(reader.readAllStandardOutput());
}

QList<ReadSheet> readWorkbook(const QString& path)
{
    QList<ReadSheet> sheets;
    const QJsonObject workbook = runReader({path}).object();
    for (const QJsonValue& sheetValue : workbook.value(QLatin1String("sheets")).toArray()) {
        const QJsonObject object = sheetValue.toObject();
        ReadSheet sheet;
        sheet.name = object.value(QLatin1String("name")).toString();
        for (const QJsonValue& cellValue : object.value(QLatin1String("cells")).toArray()) {
            const QJsonArray cell = cellValue.toArray();
            const QString reference = cell.at(0).toString();
            sheet.order.append(reference);
            sheet.cells.insert(reference, {cell.at(1), cell.at(2).toInt()});
        }
        sheets.append(sheet);
    }
    return sheets;
}

// An attribute of the workbook's markup: part, element, attribute name, value.
struct MarkupAttribute
{
    QString part;
    QString element;
    QString name;
    QString value;
};

QList<MarkupAttribute> readMarkupAttributes(const QString& path)
{
    QList<MarkupAttribute> attributes;
    for (const QJsonValue& value : runReader({QStringLiteral("--attributes"), path}).array()) {
        const QJsonArray item = value.toArray();
        attributes.append({item.at(0).toString(), item.at(1).toString(), item.at(2).toString(),
                           item.at(3).toString()});
    }
    return attributes;
}

// The numeric locale the program runs with after Qt's setlocale(LC_ALL, ""): a decimal comma.
class RussianNumbers
{
public:
    RussianNumbers() : m_previous(std::setlocale(LC_NUMERIC, nullptr))
    {
        m_active = std::setlocale(LC_NUMERIC, "ru_RU.UTF-8") != nullptr;
    }
    ~RussianNumbers() { std::setlocale(LC_NUMERIC, m_previous.constData()); }
    RussianNumbers(const RussianNumbers&) = delete;
    RussianNumbers& operator=(const RussianNumbers&) = delete;
    bool active() const { return m_active; }

private:
    QByteArray m_previous;
    bool m_active = false;
};

QString decimalPoint()
{
    return QString::fromLocal8Bit(std::localeconv()->decimal_point);
}

// Every reference of the range A1:(rows, columns), row by row.
QStringList rangeReferences(int rows, int columns)
{
    QStringList references;
    for (int row = 1; row <= rows; ++row)
        for (int column = 1; column <= columns; ++column)
            references.append(CellReference(row, column));
    return references;
}

// A grid that computes its cells, so a test can export 65,537 rows without holding them.
class ComputedGrid final : public CellGrid
{
public:
    ComputedGrid(int columns, int rows) : m_columns(columns), m_rows(rows) {}
    int columnCount() const override { return m_columns; }
    int rowCount() const override { return m_rows; }
    QString cell(int column, int row) const override
    {
        return QStringLiteral("c%1r%2").arg(column).arg(row);
    }

private:
    int m_columns;
    int m_rows;
};

const QDateTime kExportTime(QDate(2026, 12, 21), QTime(12, 30, 5));

} // namespace

class ExcelExportTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void cellReference_data();
    void cellReference();
    void blocks_data();
    void blocks();

    void orderGridKeepsEveryTextAsText();
    void officeShowsTheTextsAsWritten();
    void numbersInTheMarkupIgnoreTheUsersLocale();
    void invisibleExportOpensNothing();
    void wideGridSpreadsOverSheets();
    void tallGridSpreadsOverWorkbooks();
    void neverReplacesAnExistingExport();
    void unwritableFolderFails_data();
    void unwritableFolderFails();
    void failedWorkbookLeavesNothingBehind();
    void exportFolderIsInTheDocuments();
    void withoutTheLibraryNothingIsWritten_data();
    void withoutTheLibraryNothingIsWritten();
    void laterExportFindsTheInstalledLibrary();

private:
    // Exports into the test's folder at the fixed time; the opened paths are recorded.
    bool exportGrid(const CellGrid& grid, bool visible = true, QStringList* written = nullptr,
                    const QString& prefix = QStringLiteral("ZAKAZ"));
    QStringList folderEntries() const;

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_folder;
    QStringList m_opened;
};

void ExcelExportTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_folder = m_dir->filePath(QStringLiteral("Kvaltor"));
    m_opened.clear();
}

void ExcelExportTest::cleanup()
{
    m_dir.reset();
}

bool ExcelExportTest::exportGrid(const CellGrid& grid, bool visible, QStringList* written,
                                 const QString& prefix)
{
    ExcelDestination destination;
    destination.folder = m_folder;
    destination.baseName = QStringLiteral("Заказ");
    destination.time = kExportTime;
    destination.open = [this](const QString& path) { m_opened.append(path); };
    return GridToExcel(grid, prefix, visible, destination, written);
}

// Everything in the export folder, hidden files included: a staged workbook must not stay.
QStringList ExcelExportTest::folderEntries() const
{
    return QDir(m_folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

void ExcelExportTest::cellReference_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("col");
    QTest::addColumn<QString>("reference");
    QTest::newRow("first cell") << 1 << 1 << "A1";
    QTest::newRow("last single letter") << 1 << 26 << "Z1";
    QTest::newRow("first two letters") << 1 << 27 << "AA1";
    QTest::newRow("A group ends") << 1 << 52 << "AZ1";
    QTest::newRow("B group starts") << 1 << 53 << "BA1";
    QTest::newRow("order range end") << 7 << 6 << "F7";
    QTest::newRow("sheet corner") << 65536 << 256 << "IV65536";
    QTest::newRow("last two letters") << 3 << 702 << "ZZ3";
    QTest::newRow("no column") << 1 << 0 << "";
    QTest::newRow("no row") << 0 << 1 << "";
}

void ExcelExportTest::cellReference()
{
    QFETCH(int, row);
    QFETCH(int, col);
    QFETCH(QString, reference);
    QCOMPARE(CellReference(row, col), reference);
}

void ExcelExportTest::blocks_data()
{
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("workbooks");
    QTest::addColumn<int>("sheets");
    QTest::addColumn<QString>("range");
    QTest::newRow("empty order") << 6 << 1 << 1 << 1 << "A1:F1";
    QTest::newRow("order of 6 lines") << 6 << 7 << 1 << 1 << "A1:F7";
    QTest::newRow("256 columns") << 256 << 3 << 1 << 1 << "A1:IV3";
    QTest::newRow("257 columns") << 257 << 3 << 1 << 2 << "A1:IV3";
    QTest::newRow("512 columns") << 512 << 3 << 1 << 2 << "A1:IV3";
    QTest::newRow("513 columns") << 513 << 3 << 1 << 3 << "A1:IV3";
    QTest::newRow("65536 rows") << 1 << 65536 << 1 << 1 << "A1:A65536";
    QTest::newRow("65537 rows") << 1 << 65537 << 2 << 1 << "A1:A65536";
    QTest::newRow("131073 rows") << 1 << 131073 << 3 << 1 << "A1:A65536";
    QTest::newRow("both limits passed") << 300 << 70000 << 2 << 2 << "A1:IV65536";
    // No cells still gives one workbook with one empty sheet, never zero of them.
    QTest::newRow("no rows") << 6 << 0 << 1 << 1 << "";
    QTest::newRow("no columns") << 0 << 5 << 1 << 1 << "";
    QTest::newRow("negative counts") << -1 << -1 << 1 << 1 << "";
}

void ExcelExportTest::blocks()
{
    QFETCH(int, columns);
    QFETCH(int, rows);
    QFETCH(int, workbooks);
    QFETCH(int, sheets);
    QFETCH(QString, range);
    const ExcelBlocks blocks = excelBlocks(columns, rows);
    QCOMPARE(blocks.workbooks, workbooks);
    QCOMPARE(blocks.sheets, sheets);
    QCOMPARE(blocks.range(), range);
}

void ExcelExportTest::orderGridKeepsEveryTextAsText()
{
    TextGrid grid = emptyOrderGrid();
    const QList<QStringList> lines = {
        {"0012", "Молоко «Домик» 3,2%", "шт.", "1,5", "12,50", "18,75"},
        {"007", "Соль & перец <экстра>", "кг", "2", "1E5", "=1+1"},
        {" 42", "", "уп.", "10", "1.5", "3/4"},
    };
    for (const QStringList& line : lines)
        grid.appendRow(line);

    QStringList written;
    QVERIFY(exportGrid(TextGridCells(grid), true, &written));
    const QString file = QDir(m_folder).filePath(QStringLiteral("Заказ 2026-12-21 12-30-05.xlsx"));
    QCOMPARE(written, QStringList{file});
    QCOMPARE(m_opened, QStringList{file});
    QCOMPARE(folderEntries(), QStringList{QFileInfo(file).fileName()});

    const QList<ReadSheet> sheets = readWorkbook(file);
    QCOMPARE(sheets.size(), 1);
    const ReadSheet& sheet = sheets.first();
    QCOMPARE(sheet.name, QStringLiteral("ZAKAZ1"));
    // Exactly the range A1:F4, every cell formatted "@" (built-in format 49).
    QCOMPARE(sheet.order, rangeReferences(4, 6));
    for (int row = 0; row < grid.rowCount(); ++row) {
        for (int column = 0; column < 6; ++column) {
            const QString reference = CellReference(row + 1, column + 1);
            const ReadCell cell = sheet.cells.value(reference);
            QCOMPARE(cell.numFmtId, 49);
            const QString expected = grid.cell(column, row);
            if (expected.isEmpty())
                QVERIFY2(cell.text.isNull(), qPrintable(reference));
            else
                QCOMPARE(cell.text.toString(), expected); // never a number or a formula
        }
    }
    QCOMPARE(sheet.cells.value(QStringLiteral("A1")).text.toString(), orderColumnTitles().first());
}

// The program the workbook is opened in: headless LibreOffice Calc converts it to tab-separated
// text as it displays the cells, so a text taken for a number (0012 -> 12, 1,5 -> 1.5) or a
// formula (=1+1 -> 2) would show.
void ExcelExportTest::officeShowsTheTextsAsWritten()
{
    const QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    QVERIFY2(!office.isEmpty(), "LibreOffice (scripts/install-deps) is needed");
    TextGrid grid = emptyOrderGrid();
    grid.appendRow({"0012", "Молоко «Домик» 3,2%", "шт.", "1,5", "1E5", "=1+1"});
    grid.appendRow({"007", "Соль & перец <экстра>", "кг", "2", "01.02.2026", "3/4"});
    QStringList written;
    QVERIFY(exportGrid(TextGridCells(grid), false, &written));

    const QString output = m_dir->filePath(QStringLiteral("converted"));
    QProcess convert;
    convert.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    convert.start(office,
                  {QStringLiteral("-env:UserInstallation=") +
                       QUrl::fromLocalFile(m_dir->filePath(QStringLiteral("profile"))).toString(),
                   QStringLiteral("--headless"), QStringLiteral("--norestore"),
                   QStringLiteral("--convert-to"),
                   QStringLiteral("csv:Text - txt - csv (StarCalc):9,34,76"),
                   QStringLiteral("--outdir"), output, written.first()});
    QVERIFY(convert.waitForFinished(120'000));
    QCOMPARE(convert.exitCode(), 0);
    const QString text = QString::fromUtf8(test::readBytes(QDir(output).filePath(
        QFileInfo(written.first()).completeBaseName() + QStringLiteral(".csv"))));
    QStringList expected;
    for (int row = 0; row < grid.rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < grid.columnCount(); ++column)
            cells.append(grid.cell(column, row));
        expected.append(cells.join(QLatin1Char('\t')));
    }
    QCOMPARE(text.split(QLatin1Char('\n'), Qt::SkipEmptyParts), expected);
}

// libxlsxwriter prints the column widths and row heights with the C library, which follows the
// user's locale: a decimal comma there makes width="10,7109375", which spreadsheet programs
// misread or refuse.
void ExcelExportTest::numbersInTheMarkupIgnoreTheUsersLocale()
{
    const RussianNumbers russian;
    QVERIFY2(russian.active(), "the ru_RU.UTF-8 locale (scripts/install-deps) is needed");
    QCOMPARE(decimalPoint(), QStringLiteral(","));
    TextGrid grid = emptyOrderGrid();
    // Lengths that give fractional widths in characters.
    grid.appendRow({"0012", "Молоко «Домик» 3,2% в пакете", "шт.", "1,5", "12,50", "18,75"});
    QStringList written;
    QVERIFY(exportGrid(TextGridCells(grid), false, &written));
    // Nothing of the writer's numeric locale stays behind in the program.
    QCOMPARE(decimalPoint(), QStringLiteral(","));
    QCOMPARE(QByteArray(std::setlocale(LC_NUMERIC, nullptr)), QByteArray("ru_RU.UTF-8"));

    const QList<MarkupAttribute> attributes = readMarkupAttributes(written.first());
    QVERIFY(!attributes.isEmpty());
    static const QRegularExpression commaNumber(QStringLiteral("^[-+]?\\d+,\\d+$"));
    for (const MarkupAttribute& attribute : attributes)
        QVERIFY2(!commaNumber.match(attribute.value).hasMatch(),
                 qPrintable(attribute.part + QLatin1Char(' ') + attribute.element +
                            QLatin1Char(' ') + attribute.name + QStringLiteral("=\"") +
                            attribute.value + QLatin1Char('"')));
    // The fitted widths are there, fractional, and read as numbers without any locale.
    QStringList widths;
    for (const MarkupAttribute& attribute : attributes) {
        if (attribute.element == QLatin1String("col") && attribute.name == QLatin1String("width"))
            widths.append(attribute.value);
    }
    QCOMPARE(widths.size(), 6);
    bool fractional = false;
    for (const QString& width : std::as_const(widths)) {
        bool isNumber = false;
        const double value = QLocale::c().toDouble(width, &isNumber);
        QVERIFY2(isNumber && value > 8 && value < 62, qPrintable(width));
        fractional = fractional || width.contains(QLatin1Char('.'));
    }
    QVERIFY(fractional);

    // A failed workbook gives the program its locale back as well.
    QVERIFY(!exportGrid(ComputedGrid(2, 3), true, nullptr, QStringLiteral("ZA:KAZ")));
    QCOMPARE(decimalPoint(), QStringLiteral(","));
}

void ExcelExportTest::invisibleExportOpensNothing()
{
    QStringList written;
    QVERIFY(exportGrid(TextGridCells(emptyOrderGrid()), false, &written));
    QCOMPARE(written.size(), 1);
    QVERIFY(m_opened.isEmpty());
    const QList<ReadSheet> sheets = readWorkbook(written.first());
    QCOMPARE(sheets.size(), 1);
    QCOMPARE(sheets.first().order, rangeReferences(1, 6));
}

void ExcelExportTest::wideGridSpreadsOverSheets()
{
    QStringList written;
    QVERIFY(exportGrid(ComputedGrid(257, 3), true, &written));
    QCOMPARE(written.size(), 1);
    const QList<ReadSheet> sheets = readWorkbook(written.first());
    QCOMPARE(sheets.size(), 2);
    QCOMPARE(sheets.at(0).name, QStringLiteral("ZAKAZ1"));
    QCOMPARE(sheets.at(1).name, QStringLiteral("ZAKAZ2"));
    // Both sheets have the same range; the second holds grid column 256 in its column A and
    // formatted blanks where the grid has no columns.
    for (const ReadSheet& sheet : sheets) {
        QCOMPARE(sheet.order, rangeReferences(3, 256));
        for (const ReadCell& cell : sheet.cells)
            QCOMPARE(cell.numFmtId, 49);
    }
    QCOMPARE(sheets.at(0).cells.value(QStringLiteral("A1")).text.toString(), "c0r0");
    QCOMPARE(sheets.at(0).cells.value(QStringLiteral("IV3")).text.toString(), "c255r2");
    QCOMPARE(sheets.at(1).cells.value(QStringLiteral("A1")).text.toString(), "c256r0");
    QCOMPARE(sheets.at(1).cells.value(QStringLiteral("A3")).text.toString(), "c256r2");
    QVERIFY(sheets.at(1).cells.value(QStringLiteral("B1")).text.isNull());
    QVERIFY(sheets.at(1).cells.value(QStringLiteral("IV3")).text.isNull());
}

void ExcelExportTest::tallGridSpreadsOverWorkbooks()
{
    QStringList written;
    QVERIFY(exportGrid(ComputedGrid(1, 65537), true, &written));
    const QDir folder(m_folder);
    const QStringList expected = {
        folder.filePath(QStringLiteral("Заказ 2026-12-21 12-30-05 книга 1 из 2.xlsx")),
        folder.filePath(QStringLiteral("Заказ 2026-12-21 12-30-05 книга 2 из 2.xlsx"))};
    QCOMPARE(written, expected);
    QCOMPARE(m_opened, expected);

    const QStringList fullRange = rangeReferences(65536, 1);
    const QList<ReadSheet> first = readWorkbook(expected.at(0));
    QCOMPARE(first.size(), 1);
    QCOMPARE(first.first().name, QStringLiteral("ZAKAZ1"));
    QCOMPARE(first.first().order, fullRange);
    QCOMPARE(first.first().cells.value(QStringLiteral("A1")).text.toString(), "c0r0");
    QCOMPARE(first.first().cells.value(QStringLiteral("A65536")).text.toString(), "c0r65535");

    // The second workbook uses the same sheet name and range: row 65,537 of the grid in A1,
    // formatted blanks below it.
    const QList<ReadSheet> second = readWorkbook(expected.at(1));
    QCOMPARE(second.size(), 1);
    QCOMPARE(second.first().name, QStringLiteral("ZAKAZ1"));
    QCOMPARE(second.first().order, fullRange);
    QCOMPARE(second.first().cells.value(QStringLiteral("A1")).text.toString(), "c0r65536");
    QVERIFY(second.first().cells.value(QStringLiteral("A2")).text.isNull());
    QCOMPARE(second.first().cells.value(QStringLiteral("A65536")).numFmtId, 49);
    QVERIFY(second.first().cells.value(QStringLiteral("A65536")).text.isNull());
}

void ExcelExportTest::neverReplacesAnExistingExport()
{
    QVERIFY(QDir().mkpath(m_folder));
    const QDir folder(m_folder);
    const QString taken = folder.filePath(QStringLiteral("Заказ 2026-12-21 12-30-05.xlsx"));
    test::writeBytes(taken, "the user's own file");

    // Two exports in the same second as that file: each gets a name of its own.
    QStringList first;
    QStringList second;
    QVERIFY(exportGrid(TextGridCells(emptyOrderGrid()), true, &first));
    QVERIFY(exportGrid(TextGridCells(emptyOrderGrid()), true, &second));
    QCOMPARE(first,
             QStringList{folder.filePath(QStringLiteral("Заказ 2026-12-21 12-30-05 (2).xlsx"))});
    QCOMPARE(second,
             QStringList{folder.filePath(QStringLiteral("Заказ 2026-12-21 12-30-05 (3).xlsx"))});
    QCOMPARE(test::readBytes(taken), QByteArray("the user's own file"));
    QCOMPARE(readWorkbook(first.first()).size(), 1);
    QCOMPARE(readWorkbook(second.first()).size(), 1);
    QCOMPARE(folderEntries().size(), 3);
}

void ExcelExportTest::unwritableFolderFails_data()
{
    QTest::addColumn<QString>("blocker"); // a plain file where the folder or its parent goes
    QTest::addColumn<QString>("folder");
    // Plain files refuse to hold a folder even for root, unlike permissions.
    QTest::newRow("file in the folder's place") << "Kvaltor"
                                                << "Kvaltor";
    QTest::newRow("file in the parent's place") << "Documents"
                                                << "Documents/Kvaltor";
}

void ExcelExportTest::unwritableFolderFails()
{
    QFETCH(QString, blocker);
    QFETCH(QString, folder);
    test::writeBytes(m_dir->filePath(blocker), "not a folder");
    m_folder = m_dir->filePath(folder);
    QStringList written{QStringLiteral("stale")};
    QVERIFY(!exportGrid(TextGridCells(emptyOrderGrid()), true, &written));
    QVERIFY(written.isEmpty());
    QVERIFY(m_opened.isEmpty());
    QCOMPARE(test::readBytes(m_dir->filePath(blocker)), QByteArray("not a folder"));
}

// A workbook that cannot be completed (here: a sheet name Excel forbids) fails the export and
// leaves nothing in the folder, not even the file it was being written into.
void ExcelExportTest::failedWorkbookLeavesNothingBehind()
{
    QStringList written;
    QVERIFY(!exportGrid(ComputedGrid(2, 3), true, &written, QStringLiteral("ZA:KAZ")));
    QVERIFY(written.isEmpty());
    QVERIFY(m_opened.isEmpty());
    QCOMPARE(folderEntries(), QStringList());
}

void ExcelExportTest::exportFolderIsInTheDocuments()
{
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(m_dir->path()));
    QStandardPaths::setTestModeEnabled(true);
    const QString folder = excelExportFolder();
    QStandardPaths::setTestModeEnabled(false);
    qputenv("HOME", home);
    QCOMPARE(folder, m_dir->filePath(QStringLiteral("Documents/Kvaltor")));
}

// A machine without libxlsxwriter, or with a file of that name that is not it: the export ends
// with one Russian message before the folder is made or any file is written.
void ExcelExportTest::withoutTheLibraryNothingIsWritten_data()
{
    QTest::addColumn<QString>("library");
    QTest::addColumn<QString>("message");

    const QString unavailable =
        QStringLiteral(": выгрузка в MSExcel недоступна. Установите пакет libxlsxwriter4.");
    const QString missing = QStringLiteral("/nonexistent/libxlsxwriter.so.4");
    QTest::newRow("library missing")
        << missing
        << QStringLiteral("Не удалось загрузить библиотеку libxlsxwriter (%1)").arg(missing) +
               unavailable;
    // zlib: a real library, loaded by the suite anyway, with none of libxlsxwriter's functions.
    const QString zlib = QStringLiteral("libz.so.1");
    QTest::newRow("functions missing")
        << zlib
        << QStringLiteral("Библиотека libxlsxwriter (%1) не подходит, в ней нет функции "
                          "workbook_new_opt")
                   .arg(zlib) +
               unavailable;
}

void ExcelExportTest::withoutTheLibraryNothingIsWritten()
{
    QFETCH(QString, library);
    QFETCH(QString, message);

    // The suite's other tests have loaded the real library before: the change forgets it.
    setXlsxWriterLibraryFileForTests(library);
    const auto realLibraryBack = qScopeGuard([] { setXlsxWriterLibraryFileForTests({}); });
    QStringList written{QStringLiteral("stale")};
    QCOMPARE(test::errorOf([&] { exportGrid(ComputedGrid(2, 3), true, &written); }), message);
    QVERIFY(m_opened.isEmpty());
    QVERIFY(!QFileInfo::exists(m_folder));
}

// The failed load is not remembered: once the library is there, the next export writes.
void ExcelExportTest::laterExportFindsTheInstalledLibrary()
{
    const QString library = m_dir->filePath(QStringLiteral("libxlsxwriter.so.4"));
    setXlsxWriterLibraryFileForTests(library);
    const auto realLibraryBack = qScopeGuard([] { setXlsxWriterLibraryFileForTests({}); });
    QVERIFY(!test::errorOf([this] { exportGrid(ComputedGrid(2, 3)); }).isEmpty());

    QVERIFY(QFile::link(QStringLiteral(KVALTOR_XLSXWRITER_FILE), library));
    QStringList written;
    QVERIFY(exportGrid(ComputedGrid(2, 3), true, &written));
    QCOMPARE(written.size(), 1);
    QCOMPARE(m_opened, written);
    const QList<ReadSheet> sheets = readWorkbook(written.first());
    QCOMPARE(sheets.size(), 1);
    QCOMPARE(sheets.first().cells.value(QStringLiteral("B3")).text.toString(),
             QStringLiteral("c1r2"));
}

QTEST_GUILESS_MAIN(ExcelExportTest)
#include "tst_excel_export.moc"
