// The catalogue query over price tables written by python3-dbf: conditions, distinct values,
// errors, a table replaced on disk or changed in place while open, row navigation and the grid
// model.
#include "catalogue/CatalogueModel.h"
#include "catalogue/CatalogueQuery.h"
#include "catalogue/PriceFields.h"
#include "catalogue/PriceTable.h"
#include "demo/DemoPriceList.h"
#include "platform/AtomicFile.h"
#include "platform/Error.h"
#include "support/TestFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace kv;

namespace {

// Runs CatalogueQuery against real table files in a temporary folder that is made anew for every
// test run. A test sets a statement, opens the query, then reads the rows by stepping, by index or
// through a CatalogueModel attached to it. setStatement() alone changes no result; open() builds
// it and throws Error on failure. Several tests alter the file behind an open query, where the row
// count stays fixed while the texts come from the file as it is now, until open() or reload()
// reads it anew.
const QString kTable = QStringLiteral("price.dbf");

// KVALTOR_FIXTURES has to expand to a string literal, since it is joined to the rest of the path
// at compile time. A missing fixture ends the whole run through qFatal; QVERIFY cannot be used
// here because it returns without a value.
QByteArray fixtureBytes(const QString& name)
{
    QFile file(QStringLiteral(KVALTOR_FIXTURES "/dbf/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("fixture %s is missing", qPrintable(name));
    return file.readAll();
}

// The goods are told apart by the last three digits of their code.
QStringList codesOf(CatalogueQuery& query)
{
    // Stepping moves the query's current row, so afterwards the query stands past its last row.
    // Call first() or setCurrentRow() before reading the current row again.
    QStringList codes;
    for (query.first(); !query.eof(); query.next())
        codes << query.fieldText(QStringLiteral("TovarSCod")).right(3);
    return codes;
}

// The table holds eight records, but the one with code 066 is marked deleted and so is missing
// from this list.
const QStringList kAllGoods = {"011", "028", "035", "042", "059", "073", "080"};

// Where the records of a table start, and their length, from its header.
int headerLengthOf(const QByteArray& table)
{
    // The length is stored low byte first: bytes 0x61 0x01 give 0x161, or 353. The cast to uchar
    // is needed because char may be signed, and a byte from 0x80 up would then turn negative and
    // spoil the sum.
    return static_cast<uchar>(table.at(8)) | (static_cast<uchar>(table.at(9)) << 8);
}

int recordLengthOf(const QByteArray& table)
{
    // This length includes the deletion mark at the start of each record, so record n begins at
    // header length + n * record length.
    return static_cast<uchar>(table.at(10)) | (static_cast<uchar>(table.at(11)) << 8);
}

// Every text of the result, row by row, as the query gives them and as the grid shows them.
QList<QStringList> resultTexts(const CatalogueQuery& query)
{
    // Reading by row and column leaves the current row alone, unlike codesOf(), so the result can
    // be compared before and after a change to the file.
    QList<QStringList> rows;
    for (int row = 0; row < query.rowCount(); ++row) {
        QStringList texts;
        for (int column = 0; column < query.statement().columns.size(); ++column)
            texts << query.text(row, column);
        rows << texts;
    }
    return rows;
}

QList<QStringList> gridTexts(const CatalogueModel& model)
{
    // Hidden columns are included. A cell for which the model returns no value becomes an empty
    // text, the same as a blank field.
    QList<QStringList> rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        QStringList texts;
        for (int column = 0; column < model.columnCount(); ++column)
            texts << model.data(model.index(row, column)).toString();
        rows << texts;
    }
    return rows;
}

// The rows from the first given on with every text blank.
QList<QStringList> blankFrom(QList<QStringList> rows, int first)
{
    // The number of rows and columns stays the same and just the texts go. With first equal to the
    // number of rows nothing is blanked. The list is a copy, so the caller's texts remain for
    // later comparisons.
    for (int row = first; row < rows.size(); ++row)
        rows[row] = QStringList(rows[row].size(), QString());
    return rows;
}

} // namespace

class TestCatalogueQuery : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The expected texts contain Russian dates and decimal commas, such as 15.03.2024 and 100,25,
    // so the default locale must be fixed before any test runs.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    void init();
    void cleanup();

    void selectsByConditions_data();
    void selectsByConditions();
    void listsDistinctValues();
    void showsFieldTextsInLocale();
    void unknownColumnLeavesQueryClosed();
    void missingTableFails();
    void noticesReplacedTable();
    void noticesDeletedTable();
    void readsBlankPastEndOfTableShortenedInPlace_data();
    void readsBlankPastEndOfTableShortenedInPlace();
    void showsTableRewrittenInPlace();
    void offersCurrentRowFromOneRead();
    void offersNoRowOfChangedTable_data();
    void offersNoRowOfChangedTable();
    void stepsThroughRows();
    void signalsAroundChanges();
    void modelShowsGridColumns();
    void fullListShowsFirstPageBeforeTheIndex();

private:
    void installTable(const QString& fixture);
    // Valid between init() and cleanup() only, as m_dir is null outside them.
    QString tablePath() const { return m_dir->filePath(kTable); }

    // Owns the folder of the current test; destroying it removes the folder with the table inside.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Qt Test calls this before every test method and, for tests with data, before every row. Each run
// therefore starts from an untouched table, whatever the previous one did to its file.
void TestCatalogueQuery::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    installTable(QStringLiteral("price_cp866.dbf"));
}

void TestCatalogueQuery::cleanup()
{
    // The queries are local to the test methods and are gone by now, so no table in the folder is
    // still held open when it is removed.
    m_dir.reset();
}

// Whatever the fixture, it is installed under the name in kTable, so a statement need not change
// when the table is swapped.
void TestCatalogueQuery::installTable(const QString& fixture)
{
    writeFileAtomically(tablePath(), fixtureBytes(fixture));
}

void TestCatalogueQuery::selectsByConditions_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QVariant>("name");     // null: no name condition
    QTest::addColumn<QVariant>("category"); // null: no category condition
    QTest::addColumn<bool>("inStock");
    QTest::addColumn<QStringList>("codes");

    const QVariant none;
    // Gives a non-null QVariant even for "", which keeps an empty condition apart from no
    // condition at all.
    const auto text = [](const char* value) { return QVariant(QString::fromUtf8(value)); };
    struct Case
    {
        const char* tag;
        QVariant name;
        QVariant category;
        bool inStock;
        QStringList codes;
    };
    // The conditions are joined by "and", and texts are matched as plain substrings without regard
    // to case. In the row with a Cyrillic "а", the category also admits 080, as a later row shows,
    // so it is the name that excludes it. The per-cent sign and the underscore find goods
    // containing these very characters, not any character.
    const QList<Case> cases = {
        {"no condition", none, none, false, kAllGoods},
        {"name: ё in the text finds Ё and Е", text("ёлоч"), none, false, {"028", "073"}},
        {"name: е in the text finds Ё", text("ерш"), none, false, {"011"}},
        {"name: Cyrillic case", text("ДЛЯ"), none, false, {"011", "080"}},
        {"name: Latin case", text("SHAMPOO"), none, false, {"042", "080"}},
        {"name: Cyrillic а is not Latin a", text("а"), text("химия"), false, {"011", "028"}},
        {"name: per-cent sign is literal", text("%"), none, false, {"035"}},
        {"name: per-cent with text", text("10% на"), none, false, {"035"}},
        {"name: apostrophe", text("'ёлочка'"), none, false, {"028"}},
        {"name: underscore is literal", text("_"), none, false, {"059"}},
        {"name: underscore does not stand for a letter", text("кабел_usb"), none, false, {}},
        {"name: empty text matches all", text(""), none, false, kAllGoods},
        {"name: no such goods", text("xyz"), none, false, {}},
        {"name: longer than any name", text("ёршик для унитаза и ещё что-то"), none, false, {}},
        {"category: also the categories containing it",
         none,
         text("Бытовая химия"),
         false,
         {"011", "028", "080"}},
        {"category: contained at the end", none, text("Косметика"), false, {"028", "042"}},
        {"category: empty entry matches all", none, text(""), false, kAllGoods},
        {"stock: above zero, blank counts as zero", none, none, true, {"011", "042", "073", "080"}},
        {"name and stock", text("ё"), none, true, {"011", "073", "080"}},
        {"name, category and stock", text("а"), text("бытовая ХИМИЯ"), true, {"011"}},
        {"category and stock", none, text("косметика"), true, {"042"}},
    };
    // The 21 cases run against three tables, giving 63 rows. All three must yield the same codes,
    // so the result may not depend on which of these files holds the goods.
    for (const char* fixture : {"price_cp866.dbf", "price_cp1251.dbf", "price_foxpro.dbf"}) {
        for (const Case& c : cases) {
            QTest::addRow("%s, %s", fixture, c.tag)
                << QString::fromLatin1(fixture) << c.name << c.category << c.inStock << c.codes;
        }
    }
}

void TestCatalogueQuery::selectsByConditions()
{
    QFETCH(QString, fixture);
    QFETCH(QVariant, name);
    QFETCH(QVariant, category);
    QFETCH(bool, inStock);
    QFETCH(QStringList, codes);
    // Replaces the table that init() put there; this has to happen before the query opens it.
    installTable(fixture);

    CatalogueStatement statement = fullCatalogue(kTable, QStringLiteral("Price01"));
    // The optional is left unset for a null value and set for an empty text, so both ways of
    // matching everything are tested.
    if (!name.isNull())
        statement.nameContains = name.toString();
    if (!category.isNull())
        statement.categoryContains = category.toString();
    statement.inStockOnly = inStock;

    CatalogueQuery query(m_dir->path());
    query.setStatement(statement);
    query.open();
    QVERIFY(query.isOpen());
    QCOMPARE(codesOf(query), codes);
    // The row count does not depend on the current row, which codesOf() has just moved past the
    // end.
    QCOMPARE(query.rowCount(), codes.size());
}

void TestCatalogueQuery::listsDistinctValues()
{
    CatalogueQuery query(m_dir->path());
    query.setStatement(distinctValues(kTable, QStringLiteral("VidTovar")));
    query.open();
    QStringList categories;
    // The field name is written in lower case on purpose: columns are found without regard to
    // case.
    for (query.first(); !query.eof(); query.next())
        categories << query.fieldText(QStringLiteral("vidtovar"));
    // First-seen order; letter case makes a category of its own; the empty one is kept.
    QCOMPARE(categories, QStringList({"Бытовая химия", "Бытовая химия и косметика", "", "Косметика",
                                      "Электротовары", "бытовая химия"}));
    QCOMPARE(query.columnIndex(QStringLiteral("VIDTOVAR")), 0);
    // The table has this field, but the statement does not select it, so it has no column in the
    // result.
    QCOMPARE(query.columnIndex(QStringLiteral("TovarName")), -1);

    // The query is still open with the categories here; the next open() replaces that result
    // completely.
    query.setStatement(distinctValues(kTable, QStringLiteral("TovarEdini")));
    query.open();
    QCOMPARE(query.rowCount(), 3);
    QCOMPARE(query.text(2, 0), QStringLiteral("фл"));
}

void TestCatalogueQuery::showsFieldTextsInLocale()
{
    CatalogueQuery query(m_dir->path());
    query.setStatement(fullCatalogue(kTable, QStringLiteral("Price06")));
    query.open();
    // open() leaves the first row current, so no call of first() is needed.
    QCOMPARE(query.fieldText(QStringLiteral("CreateDate")), QStringLiteral("15.03.2024"));
    QCOMPARE(query.fieldText(QStringLiteral("TOVARNAME")), QStringLiteral("Ёршик для унитаза"));
    QCOMPARE(query.fieldText(QStringLiteral("Price06")), QStringLiteral("100,25"));
    QCOMPARE(query.fieldText(QStringLiteral("OtdelOst")), QStringLiteral("12"));
    // Two steps lead to the third row, goods 035, whose date, price and stock are blank. Blank
    // fields show as empty texts, not as zero, although the stock condition counts a blank stock
    // as zero.
    query.next();
    query.next();
    QCOMPARE(query.fieldText(QStringLiteral("CreateDate")), QString());
    QCOMPARE(query.fieldText(QStringLiteral("Price06")), QString());
    QCOMPARE(query.fieldText(QStringLiteral("OtdelOst")), QString());
    // A field of the table that the statement does not select is not part of the result.
    QVERIFY_THROWS_EXCEPTION(Error, query.fieldText(QStringLiteral("Price01")));
}

void TestCatalogueQuery::unknownColumnLeavesQueryClosed()
{
    CatalogueQuery query(m_dir->path());
    query.setStatement(fullCatalogue(kTable, QStringLiteral("Price01")));
    query.open();
    // The query is open at this point. The failing open() must not leave the former seven rows
    // behind as if they answered the new statement.
    query.setStatement(fullCatalogue(kTable, QStringLiteral("Price09")));
    try {
        query.open();
        QFAIL("a column without a field opened");
    } catch (const Error& error) {
        QCOMPARE(error.message(), QStringLiteral("Поле «Price09» не найдено"));
    }
    QVERIFY(!query.isOpen());
    QCOMPARE(query.rowCount(), 0);
    QVERIFY(query.eof());
    QVERIFY_THROWS_EXCEPTION(Error, query.fieldText(QStringLiteral("TovarName")));

    // A failed open does not spoil the query: a valid statement opens it again. The lower-case
    // name shows that the price field is matched without regard to case too.
    query.setStatement(fullCatalogue(kTable, QStringLiteral("price02")));
    query.open();
    QCOMPARE(query.rowCount(), kAllGoods.size());
}

void TestCatalogueQuery::missingTableFails()
{
    CatalogueQuery query(m_dir->path());
    query.setStatement(fullCatalogue(QStringLiteral("pricereg.dbf"), QStringLiteral("Price01")));
    try {
        query.open();
        QFAIL("a missing table opened");
    } catch (const Error& error) {
        // The full text is compared because it names the table and the reason, both of which the
        // caller can show to the user.
        QCOMPARE(error.message(),
                 QStringLiteral("Не удалось открыть таблицу «pricereg.dbf»: файл не найден"));
    }
    QVERIFY(!query.isOpen());
}

// The price-list update puts the new table in place by rename while the query is closed.
void TestCatalogueQuery::noticesReplacedTable()
{
    CatalogueQuery query(m_dir->path());
    query.setStatement(fullCatalogue(kTable, QStringLiteral("Price01")));
    query.open();
    QCOMPARE(query.rowCount(), kAllGoods.size());
    query.close();

    QByteArray shorter = fixtureBytes(QStringLiteral("price_cp1251.dbf"));
    // Bytes 4 to 7 of the header hold the record count, low byte first, so changing byte 4 turns 8
    // into 2. The other records are still in the file, but the count decides: the result is 011
    // and 028.
    shorter[4] = 2; // the first two records only
    writeFileAtomically(tablePath(), shorter);
    query.open();
    QCOMPARE(codesOf(query), QStringList({"011", "028"}));

    // Removed and written anew in place of the old one.
    QVERIFY(QFile::remove(tablePath()));
    QFile file(tablePath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(fixtureBytes(QStringLiteral("price_foxpro.dbf")));
    // Closing writes out what QFile still buffers; the query could otherwise open an incomplete
    // table.
    file.close();
    query.open();
    QCOMPARE(codesOf(query), kAllGoods);
}

void TestCatalogueQuery::noticesDeletedTable()
{
    CatalogueQuery query(m_dir->path());
    query.setStatement(fullCatalogue(kTable, QStringLiteral("Price01")));
    query.open();
    query.close();
    QVERIFY(QFile::remove(tablePath()));
    // The query read this table successfully a moment ago, yet it must not answer from what it
    // remembers once the file is gone.
    QVERIFY_THROWS_EXCEPTION(Error, query.open());
    QVERIFY(!query.isOpen());

    installTable(QStringLiteral("price_cp866.dbf"));
    query.open();
    QCOMPARE(query.rowCount(), kAllGoods.size());
}

// The table stays open between queries while another program copies a new one over it in
// place, which first cuts the file short: the rows past its new end read as blank, in the
// query and in the grid, until the next open reads the table anew.
void TestCatalogueQuery::readsBlankPastEndOfTableShortenedInPlace_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("keptRows");
    QTest::addColumn<QString>("reopenError"); // empty: the next open succeeds
    // The cuts are computed from the lengths in the fixture's own header, so they fall inside the
    // intended record even if the fixture's fields change.
    const QByteArray table = fixtureBytes(QStringLiteral("price_cp866.dbf"));
    const int header = headerLengthOf(table);
    const int record = recordLengthOf(table);
    // The sixth record is deleted, so rows 0 to 4 are records 0 to 4 and rows 5, 6 records 6, 7.
    QTest::newRow("inside the third record") << header + 2 * record + record / 2 << 2 << "";
    // Seven whole records and one byte remain. One of the seven is the deleted record, so six rows
    // keep their texts.
    QTest::newRow("inside the last record") << header + 7 * record + 1 << 6 << "";
    // A complete header without records is still a valid table: the next open succeeds with no
    // rows, unlike the empty file below.
    QTest::newRow("header only") << header << 0 << "";
    QTest::newRow("empty") << 0 << 0
                           << "Не удалось открыть таблицу «price.dbf»: файл короче заголовка "
                              "таблицы (0 байт)";
}

void TestCatalogueQuery::readsBlankPastEndOfTableShortenedInPlace()
{
    QFETCH(int, size);
    QFETCH(int, keptRows);
    QFETCH(QString, reopenError);
    CatalogueQuery query(m_dir->path());
    CatalogueModel model(query);
    // The model's price field must equal the one in the statement; otherwise its price column
    // would be blank from the start and the comparison would prove nothing about it.
    model.setPriceField(QStringLiteral("Price01"));
    query.setStatement(fullCatalogue(kTable, QStringLiteral("Price01")));
    query.open();
    // Both sets of texts are taken before the cut and serve as the expected values after it.
    const QList<QStringList> result = resultTexts(query);
    const QList<QStringList> grid = gridTexts(model);
    QCOMPARE(grid.size(), kAllGoods.size());

    // Shortens the same file that the query holds open, rather than putting another in its place.
    QVERIFY(QFile::resize(tablePath(), size));
    // The row count is fixed when the result is built, so the grid keeps its seven rows and the
    // lost ones merely turn blank.
    QCOMPARE(model.rowCount(), kAllGoods.size());
    QCOMPARE(gridTexts(model), blankFrom(grid, keptRows));
    QCOMPARE(resultTexts(query), blankFrom(result, keptRows));
    // The first row is still current. It reads as blank just in the cases where no row survived
    // the cut.
    QCOMPARE(query.fieldText(QStringLiteral("TovarSCod")).isEmpty(), keptRows == 0);

    if (reopenError.isEmpty()) {
        query.open();
        QCOMPARE(query.rowCount(), keptRows);
        // The reopened result no longer has blank rows: it ends after the last whole record, and
        // the rows before it are unchanged.
        QCOMPARE(resultTexts(query), result.first(keptRows));
    } else {
        QCOMPARE(test::errorOf([&] { query.open(); }), reopenError);
        QVERIFY(!query.isOpen());
    }
}

// Rewritten in place with other records of the same size: the rows show what the file holds
// now.
void TestCatalogueQuery::showsTableRewrittenInPlace()
{
    const QByteArray table = fixtureBytes(QStringLiteral("price_cp866.dbf"));
    const int header = headerLengthOf(table);
    const int length = recordLengthOf(table);
    CatalogueQuery query(m_dir->path());
    CatalogueModel model(query);
    model.setPriceField(QStringLiteral("Price01"));
    query.setStatement(fullCatalogue(kTable, QStringLiteral("Price01")));
    query.open();
    // Every cell is read once before the rewrite, so that texts remembered from the old contents
    // would show up in the comparison below.
    gridTexts(model);

    QByteArray reversed = table; // the same records in reverse order
    // Whole-number division drops bytes after the last record that do not fill another one.
    const int records = (table.size() - header) / length;
    for (int record = 0; record < records; ++record)
        reversed.replace(header + record * length, length,
                         table.mid(header + (records - 1 - record) * length, length));
    QFile file(tablePath());
    // ReadWrite keeps the contents until they are overwritten. WriteOnly would first cut the file
    // to nothing, which is a different case.
    QVERIFY(file.open(QIODevice::ReadWrite));
    QCOMPARE(file.write(reversed), reversed.size());
    file.close();
    // With the size unchanged, the new contents cannot be noticed by comparing sizes.
    QCOMPARE(QFileInfo(tablePath()).size(), table.size());

    // Rows 0 to 6 are records 0 to 4, 6 and 7; their places now hold the goods of records 7 to
    // 3, 1 and 0, the deleted 066 among them.
    QStringList codes;
    // Column 1 of the grid is the bar code. Row 2 stands for record 2, whose place now holds
    // former record 5, the deleted 066: the rows keep their places in the file, and the deletion
    // mark is not looked at again before the next open.
    for (int row = 0; row < model.rowCount(); ++row)
        codes << model.data(model.index(row, 1)).toString().right(3);
    QCOMPARE(codes, QStringList({"080", "073", "066", "059", "042", "028", "011"}));
    QCOMPARE(gridTexts(model).size(), kAllGoods.size());
}

// currentRowTexts() returns the texts in the order of this list, which need not be the order of
// the statement's columns.
const QStringList kGoodsFields = {"TovarSCod", "TovarName", "TovarEdini", "Price01"};

void TestCatalogueQuery::offersCurrentRowFromOneRead()
{
    CatalogueQuery query(m_dir->path());
    query.setStatement(fullCatalogue(kTable, QStringLiteral("Price01")));
    query.open();
    query.setCurrentRow(1);
    // The fallback "none" makes a refused row appear as a readable mismatch instead of reading an
    // empty optional.
    QCOMPARE(query.currentRowTexts(kGoodsFields).value_or(QStringList{"none"}),
             QStringList({"4601000000028", "Мыло ДЕТСКОЕ 'Ёлочка'", "шт", "35"}));
    // Asking for no fields gives an empty list, which is a valid answer and not the refusal of a
    // row.
    QCOMPARE(query.currentRowTexts({}).value_or(QStringList{"none"}), QStringList());
    // A field outside the statement is an error, while a changed file gives an empty optional, so
    // callers must handle the two separately.
    QCOMPARE(test::errorOf([&] { query.currentRowTexts({QStringLiteral("Price07")}); }),
             QStringLiteral("Поле «Price07» не найдено"));
    query.close();
    // A closed query has no columns, so the first field asked for is reported as not found.
    QCOMPARE(test::errorOf([&] { query.currentRowTexts(kGoodsFields); }),
             QStringLiteral("Поле «TovarSCod» не найдено"));
}

// Whatever changed the file since the result was built, its rows are not offered as goods:
// their place may now be past the end, blank or another item. Reloading shows the file as it
// is now, or fails with the reader's reason and leaves the query closed.
void TestCatalogueQuery::offersNoRowOfChangedTable_data()
{
    // The word selects the branch in the test that alters the file; a word not listed there ends
    // up deleting the table.
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("rowsAfterReload");
    QTest::addColumn<QString>("reloadError");
    QTest::newRow("shortened in place inside the third record") << "shorten" << 2 << "";
    QTest::newRow("emptied in place")
        << "empty" << 0
        << "Не удалось открыть таблицу «price.dbf»: файл короче заголовка таблицы (0 байт)";
    // Seven again, since the deleted record keeps its mark when it is moved and is skipped by the
    // reload.
    QTest::newRow("rewritten in place, records reversed") << "reverse" << 7 << "";
    QTest::newRow("replaced by another table") << "replace" << 7 << "";
    QTest::newRow("deleted") << "delete" << 0
                             << "Не удалось открыть таблицу «price.dbf»: файл не найден";
}

void TestCatalogueQuery::offersNoRowOfChangedTable()
{
    QFETCH(QString, change);
    QFETCH(int, rowsAfterReload);
    QFETCH(QString, reloadError);
    const QByteArray table = fixtureBytes(QStringLiteral("price_cp866.dbf"));
    const int header = headerLengthOf(table);
    const int length = recordLengthOf(table);
    CatalogueQuery query(m_dir->path());
    query.setStatement(fullCatalogue(kTable, QStringLiteral("Price01")));
    query.open();

    if (change == QLatin1String("shorten")) {
        QVERIFY(QFile::resize(tablePath(), header + 2 * length + length / 2));
    } else if (change == QLatin1String("empty")) {
        QVERIFY(QFile::resize(tablePath(), 0));
    } else if (change == QLatin1String("reverse")) {
        QByteArray reversed = table.left(header);
        for (int record = (table.size() - header) / length - 1; record >= 0; --record)
            reversed += table.mid(header + record * length, length);
        // At this point the new contents are as long as the header and all whole records, so this
        // adds the bytes that follow the last record and brings the size back to that of the
        // original.
        reversed += table.mid(reversed.size());
        QFile file(tablePath());
        // The file closes at the end of this block, which writes out the buffered bytes before the
        // rows are checked.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QCOMPARE(file.write(reversed), table.size());
    } else if (change == QLatin1String("replace")) {
        installTable(QStringLiteral("price_cp1251.dbf"));
    } else {
        QVERIFY(QFile::remove(tablePath()));
    }
    // Every row is refused, even one whose own bytes are intact: after the cut inside the third
    // record, rows 0 and 1 could still be read but belong to an outdated result.
    for (int row = 0; row < query.rowCount(); ++row) {
        query.setCurrentRow(row);
        QVERIFY(!query.currentRowTexts(kGoodsFields));
    }

    // Created after the first open, so that it counts the signals of the reload alone.
    QSignalSpy changed(&query, &CatalogueQuery::changed);
    QCOMPARE(test::errorOf([&] { query.reload(); }), reloadError);
    // A reload announces its end exactly once whether it succeeds or fails, so a view is told to
    // refresh in both cases.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(query.isOpen(), reloadError.isEmpty());
    QCOMPARE(query.rowCount(), rowsAfterReload);
    // After a reload the current row can be offered again, provided there is one.
    if (rowsAfterReload > 0)
        QVERIFY(query.currentRowTexts(kGoodsFields).has_value());
}

void TestCatalogueQuery::stepsThroughRows()
{
    CatalogueQuery query(m_dir->path());
    CatalogueStatement statement = fullCatalogue(kTable, QStringLiteral("Price01"));
    statement.nameContains = QStringLiteral("shampoo");
    query.setStatement(statement);
    query.open();
    QVERIFY(!query.eof());
    QCOMPARE(query.currentRow(), 0);
    QCOMPARE(query.fieldText(QStringLiteral("TovarSCod")).right(3), QStringLiteral("042"));
    query.next();
    QCOMPARE(query.fieldText(QStringLiteral("TovarSCod")).right(3), QStringLiteral("080"));
    query.next();
    QVERIFY(query.eof());
    // Past the last row a selected field reads as empty and does not throw, unlike a field that is
    // not selected.
    QCOMPARE(query.fieldText(QStringLiteral("TovarSCod")), QString());
    // Stepping on from the end changes nothing, and first() leads back from there.
    query.next();
    QVERIFY(query.eof());
    query.first();
    QCOMPARE(query.fieldText(QStringLiteral("TovarSCod")).right(3), QStringLiteral("042"));

    QSignalSpy currentRow(&query, &CatalogueQuery::currentRowChanged);
    query.setCurrentRow(1);
    QCOMPARE(currentRow.count(), 1);
    // The code is column 2 of the statement but column 1 of the grid, so indexes of the query and
    // of the model must not be mixed.
    QCOMPARE(query.text(query.currentRow(), 2).right(3), QStringLiteral("080"));
    // The result has two rows, 0 and 1. A number outside that range is ignored and the former
    // current row stays.
    query.setCurrentRow(5); // no such row
    QCOMPARE(query.currentRow(), 1);

    statement.nameContains = QStringLiteral("нет такого товара");
    query.setStatement(statement);
    query.open();
    // A search without matches is a successful open: the query is open and at its end at once, so
    // isOpen() alone does not mean that there is a row.
    QVERIFY(query.isOpen());
    QVERIFY(query.eof());
}

void TestCatalogueQuery::signalsAroundChanges()
{
    CatalogueQuery query(m_dir->path());
    QSignalSpy aboutToChange(&query, &CatalogueQuery::aboutToChange);
    QSignalSpy changed(&query, &CatalogueQuery::changed);
    query.setStatement(fullCatalogue(kTable, QStringLiteral("Price01")));
    query.open();
    // One pair of signals for setStatement() and open() together: setting the statement announces
    // nothing by itself.
    QCOMPARE(aboutToChange.count(), 1);
    QCOMPARE(changed.count(), 1);
    query.close();
    // Closing is a change too, because the rows disappear.
    QCOMPARE(changed.count(), 2);
    query.setStatement(fullCatalogue(kTable, QStringLiteral("Price09")));
    QVERIFY_THROWS_EXCEPTION(Error, query.open());
    // A failed open still ends the change, so a view never stays in the middle of one.
    QCOMPARE(aboutToChange.count(), 3);
    QCOMPARE(changed.count(), 3);
}

void TestCatalogueQuery::modelShowsGridColumns()
{
    CatalogueQuery query(m_dir->path());
    CatalogueModel model(query);
    model.setPriceField(QStringLiteral("Price02"));
    // The columns belong to the model and exist before any query is opened; only the rows depend
    // on the result.
    QCOMPARE(model.columnCount(), 9);
    QCOMPARE(model.rowCount(), 0);

    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    query.setStatement(fullCatalogue(kTable, QStringLiteral("Price02")));
    query.open();
    // The model passes on an open as one reset, so views drop their indexes and read everything
    // again.
    QCOMPARE(reset.count(), 1);
    QCOMPARE(model.rowCount(), kAllGoods.size());

    QStringList titles;
    for (int column = 0; column < model.columnCount(); ++column)
        titles << model.headerData(column, Qt::Horizontal).toString();
    // The first and last titles are empty because these columns, the category and the creation
    // date, are hidden below.
    QCOMPARE(titles, QStringList({"", "Штрих-Код", "Наименование", "Ед", "Остаток", "Транзит",
                                  "Резерв", "Цена", ""}));
    QCOMPARE(model.columns().at(kPriceGridColumn).width, 50);
    QVERIFY(!model.columns().at(0).visible);
    QVERIFY(!model.columns().at(8).visible);

    QStringList first;
    for (int column = 0; column < model.columnCount(); ++column)
        first << model.data(model.index(0, column)).toString();
    // The grid has an order of its own: the date, which the query puts first, comes last here, and
    // the price follows the reserve.
    QCOMPARE(first, QStringList({"Бытовая химия", "4601000000011", "Ёршик для унитаза", "шт", "12",
                                 "3", "1", "140", "15.03.2024"}));
    QVERIFY(!(model.flags(model.index(0, 2)) & Qt::ItemIsEditable));

    // The grid asks for a price field that the open query does not select.
    model.setPriceField(QStringLiteral("Price05"));
    // Until the query is opened again with the new field, the price column is blank rather than
    // showing the former tier's price under the new choice.
    QCOMPARE(model.data(model.index(0, kPriceGridColumn)).toString(), QString());

    query.close();
    QCOMPARE(model.rowCount(), 0);
}

// The full list of a large table shows its first page at once and grows to every row, as
// rows added below the first page, when the index is complete: the rows shown early are the
// complete list's first rows, the current row stays, and a full list opened afterwards is
// whole at once.
void TestCatalogueQuery::fullListShowsFirstPageBeforeTheIndex()
{
    demo::DemoPriceOptions options;
    // The table has to be large enough that its index is not complete when open() returns; with a
    // small one the first-page stage could not be observed.
    options.rows = 200'000;
    demo::writeDemoPriceList(tablePath(), options);
    // A second, independent reading of the same file supplies the expected row count and names.
    const PriceTable complete(tablePath());
    const int all = complete.rowCount();
    const int name = complete.dbf().fieldIndex(kNameField);

    CatalogueQuery query(m_dir->path());
    CatalogueModel model(query);
    // Both spies are attached before open(), so that the one reset and the one insertion are
    // counted from the start.
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    query.setStatement(fullCatalogue(kTable, QStringLiteral("Price01")));
    query.open();
    // Checked before the event loop runs again, so the remaining rows have not been added yet.
    QCOMPARE(model.rowCount(), PriceTable::kFirstPageRows);
    const QList<QStringList> early = gridTexts(model);
    // A row within the first page, used below to see that the growth does not move it.
    query.setCurrentRow(5);

    // Processes events while it waits, which lets the completed index reach the query. A plain
    // QCOMPARE would fail here.
    QTRY_COMPARE(model.rowCount(), all);
    // The growth must not reset the model, as a reset would cost a view its selection and scroll
    // position.
    QCOMPARE(reset.count(), 1);
    QCOMPARE(inserted.count(), 1);
    // Arguments 1 and 2 of rowsInserted are the first and last new row, both inclusive: the new
    // rows start right after the first page and end at all - 1.
    QCOMPARE(inserted.at(0).at(1).toInt(), PriceTable::kFirstPageRows);
    QCOMPARE(inserted.at(0).at(2).toInt(), all - 1);
    QCOMPARE(query.currentRow(), 5);
    QCOMPARE(gridTexts(model).mid(0, PriceTable::kFirstPageRows), early);
    // Comparing every 1999th row samples about a hundred rows spread over the list, which keeps
    // the test quick. Column 2 is the name in the grid, while the table is asked by its own field
    // index.
    for (int row = 0; row < all; row += 1999)
        QCOMPARE(model.data(model.index(row, 2)).toString(), complete.text(row, name));
    QCOMPARE(query.rowCount(), all);

    query.close();
    query.open();
    // Plain QCOMPARE is deliberate: the second open must have every row immediately, without
    // waiting, and the unchanged insertion count confirms that nothing was added later.
    QCOMPARE(model.rowCount(), all);
    QCOMPARE(inserted.count(), 1);
}

// Runs with a core application only. It still provides the event loop that the growing list needs,
// and the item model works without widgets.
QTEST_GUILESS_MAIN(TestCatalogueQuery)
#include "tst_catalogue_query.moc"
