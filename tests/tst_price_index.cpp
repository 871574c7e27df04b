// The catalogue index of a price table: the case folding in the table's own code page, the
// name scan with every instruction set this processor runs against a plain search, and the
// index built on worker threads against the answers read straight from the file, also while
// it is being built, and when the table is closed or changed under it.
#include "catalogue/CaseFold.h"
#include "catalogue/CatalogueQuery.h"
#include "catalogue/DbfRecordStream.h"
#include "catalogue/NameSearch.h"
#include "catalogue/PriceFields.h"
#include "catalogue/PriceTable.h"
#include "demo/DemoPriceList.h"
#include "support/PriceTableWriter.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <string>
#include <vector>

using namespace kv;

namespace {

// More records than one thread indexes alone, so the index is built in several parts.
constexpr int kLargeTableRows = 200'000;

struct Reference
{
    QString name;
    QString category;
    bool inStock = false;
};

// The goods of a table as the file holds them, read record by record with the engine's texts.
std::vector<Reference> referenceRows(const QString& path)
{
    const DbfTable table(path);
    const int name = table.fieldIndex(kNameField);
    const int category = table.fieldIndex(kCategoryField);
    const int stock = table.fieldIndex(kStockField);
    std::vector<Reference> rows;
    DbfRecordStream stream(table);
    while (const std::optional<QByteArrayView> bytes = stream.next()) {
        if (table.isDeleted(*bytes) || table.isBlank(*bytes))
            continue;
        rows.push_back({table.text(*bytes, name), table.text(*bytes, category),
                        table.number(*bytes, stock).value_or(0) > 0});
    }
    return rows;
}

bool contains(const QString& text, const QString& part)
{
    return foldText(text).find(foldText(part)) != std::u16string::npos;
}

std::vector<int> referenceSelect(const std::vector<Reference>& rows,
                                 const RowConditions& conditions)
{
    std::vector<int> selected;
    for (size_t row = 0; row < rows.size(); ++row) {
        const Reference& goods = rows[row];
        if ((!conditions.nameContains || contains(goods.name, *conditions.nameContains)) &&
            (!conditions.categoryContains ||
             contains(goods.category, *conditions.categoryContains)) &&
            (!conditions.inStockOnly || goods.inStock))
            selected.push_back(static_cast<int>(row));
    }
    return selected;
}

// The searches of a keystroke: a common letter, pairs, a word, with the other conditions.
QList<RowConditions> searches()
{
    QList<RowConditions> all;
    for (const char* text : {"к", "АР", "ё", "коф", "кофе рас", "бумага а4", "нет такого"})
        all.append(RowConditions{QString::fromUtf8(text), std::nullopt, false});
    all.append(RowConditions{QStringLiteral("а"), QStringLiteral("Канц"), true});
    all.append(RowConditions{std::nullopt, QStringLiteral("картриджи"), false});
    all.append(RowConditions{std::nullopt, std::nullopt, true});
    all.append(RowConditions{QString(), std::nullopt, false});
    return all;
}

// Marks records deleted and blanks others, here and there, so that rows and records differ.
void deleteAndBlankRecords(const QString& path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    const DbfTable table(path);
    QRandomGenerator random(7);
    for (int i = 0; i < 400; ++i) {
        const int record = random.bounded(table.recordCount());
        QVERIFY(file.seek(table.recordOffset(record)));
        if (i % 2 == 0)
            QCOMPARE(file.write("*", 1), 1);
        else
            QCOMPARE(file.write(QByteArray(table.recordLength(), ' ')), table.recordLength());
    }
}

} // namespace

class TestPriceIndex : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void foldsEveryCharacterOfTheCodePage_data();
    void foldsEveryCharacterOfTheCodePage();
    void searchesTablesOfBothCodePages_data();
    void searchesTablesOfBothCodePages();
    void everyScanFindsWhatPlainSearchFinds();
    void scansNamesOfAnyLength();
    void indexInPartsAnswersAsTheFile();
    void rowsFollowRecordsLeftOutAnywhere_data();
    void rowsFollowRecordsLeftOutAnywhere();
    void searchDuringTheBuildWaitsForTheWholeAnswer();
    void tableClosedDuringTheBuild();
    void tableShortenedDuringTheBuild();

private:
    QTemporaryDir m_folder;
    QString m_largeTable;
    std::vector<Reference> m_largeRows;
};

void TestPriceIndex::initTestCase()
{
    QVERIFY(m_folder.isValid());
    m_largeTable = m_folder.filePath(QStringLiteral("large.dbf"));
    demo::DemoPriceOptions options;
    options.rows = kLargeTableRows;
    demo::writeDemoPriceList(m_largeTable, options);
    deleteAndBlankRecords(m_largeTable);
    m_largeRows = referenceRows(m_largeTable);
    QVERIFY(m_largeRows.size() < size_t(kLargeTableRows));
}

void TestPriceIndex::foldsEveryCharacterOfTheCodePage_data()
{
    QTest::addColumn<CodePage>("page");
    QTest::addColumn<QString>("outside"); // a character the code page lacks
    QTest::newRow("cp866") << CodePage::Dos866 << QStringLiteral("€");
    QTest::newRow("cp1251") << CodePage::Windows1251 << QStringLiteral("╬");
}

// Each byte's character, typed into the search, folds to the byte that the names hold for
// it, and two bytes fold alike exactly when their characters do.
void TestPriceIndex::foldsEveryCharacterOfTheCodePage()
{
    QFETCH(CodePage, page);
    QFETCH(QString, outside);
    const CodePageFold fold(page);
    const std::array<char16_t, 256>& decode = codePageTable(page);
    for (int a = 0; a < 256; ++a) {
        const auto byte = static_cast<unsigned char>(a);
        const std::optional<std::string> typed = fold.foldText(QString(QChar(decode[byte])));
        QVERIFY(typed);
        QCOMPARE(*typed, std::string(1, static_cast<char>(fold.fold(byte))));
        for (int b = 0; b < 256; ++b) {
            const bool alike = foldChar(decode[byte]) == foldChar(decode[b]);
            QCOMPARE(fold.fold(byte) == fold.fold(static_cast<unsigned char>(b)), alike);
        }
    }
    QCOMPARE(fold.foldText(u"ЁЖИК Paper"), fold.foldText(u"ежик pAPER"));
    QCOMPARE(fold.foldText(outside), std::nullopt);
    QCOMPARE(fold.foldText(QStringLiteral("Ёлка") + outside), std::nullopt);
    QCOMPARE(fold.foldText(u"中"), std::nullopt);
}

void TestPriceIndex::searchesTablesOfBothCodePages_data()
{
    QTest::addColumn<QString>("codePage");
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::vector<int>>("rows");
    for (const QString& page : {QStringLiteral("cp866"), QStringLiteral("cp1251")}) {
        const auto row = [&](const char* text, std::vector<int> rows) {
            QTest::addRow("%s %s", qPrintable(page), text)
                << page << QString::fromUtf8(text) << std::move(rows);
        };
        row("ЁЛКА", {0});
        row("ё", {0, 1, 4, 5});
        row("ЖИК л", {1});
        row("pAPER a4", {2});
        row("№5", {3});
        row("?", {5});
        row("", {0, 1, 2, 3, 4, 5});
        // Not a character of the code page: no name holds it, though a writer would have
        // stored it as "?".
        row(page == QStringLiteral("cp866") ? "€" : "╬", {});
        row("中", {});
    }
}

// Tables written by python3-dbf in either code page the program reads.
void TestPriceIndex::searchesTablesOfBothCodePages()
{
    QFETCH(QString, codePage);
    QFETCH(QString, text);
    QFETCH(std::vector<int>, rows);
    const QString path = m_folder.filePath(codePage + QStringLiteral(".dbf"));
    if (!QFile::exists(path)) {
        QJsonArray goods;
        for (const char* name :
             {"Ёлка новогодняя", "ёжик ЛЕСНОЙ", "Paper A4", "Знак №5", "Евро", "Что? Где?"})
            goods.append(QJsonObject{{"TovarName", QString::fromUtf8(name)}});
        QVERIFY(test::writePriceTable(path, goods, codePage));
    }
    const PriceTable table(path);
    QCOMPARE(table.dbf().codePage(),
             codePage == QStringLiteral("cp866") ? CodePage::Dos866 : CodePage::Windows1251);
    QCOMPARE(table.select(RowConditions{text, std::nullopt, false}), rows);
}

// Random names of few letters, so that needles match often, at every place of the buffer:
// every scan, name by name or over the whole buffer, with any two places of the needle
// probed, finds the rows a plain search finds.
void TestPriceIndex::everyScanFindsWhatPlainSearchFinds()
{
    QRandomGenerator random(20261221);
    std::vector<std::string> names;
    std::string buffer;
    NameStarts starts;
    starts.append(0);
    for (int row = 0; row < 3000; ++row) {
        const int length = random.bounded(4) == 0 ? random.bounded(200) : random.bounded(12);
        std::string name;
        for (int i = 0; i < length; ++i)
            name.push_back("abcab "[random.bounded(6)]);
        names.push_back(name);
        buffer += name;
        starts.append(static_cast<quint32>(buffer.size()));
    }
    const FoldedNames folded{reinterpret_cast<const unsigned char*>(buffer.data()), &starts,
                             names.size()};
    // Rows that other conditions let in: most, and a run of 64 and more that they keep out.
    AllowedRows someRows((names.size() + 63) / 64, 0);
    for (size_t row = 0; row < names.size(); ++row) {
        if (random.bounded(3) != 0 && (row < 640 || row >= 900))
            someRows[row / 64] |= quint64(1) << (row % 64);
    }
    for (int round = 0; round < 300; ++round) {
        std::string needle;
        const int length = round == 0 ? 200 : 1 + random.bounded(5);
        for (int i = 0; i < length; ++i)
            needle.push_back("abcab "[random.bounded(6)]);
        if (round == 1)
            needle = names.back().substr(names.back().size() / 2); // at the buffer's end
        if (round == 2)
            needle.clear();
        const auto probe =
            static_cast<size_t>(random.bounded(std::max(1, static_cast<int>(needle.size()))));
        const auto second =
            static_cast<size_t>(random.bounded(std::max(1, static_cast<int>(needle.size()))));
        for (const AllowedRows* allowed : {static_cast<const AllowedRows*>(nullptr),
                                           static_cast<const AllowedRows*>(&someRows)}) {
            std::vector<int> expected;
            for (size_t row = 0; row < names.size(); ++row) {
                if (names[row].find(needle) != std::string::npos && isAllowed(allowed, row))
                    expected.push_back(static_cast<int>(row));
            }
            for (const NameScan scan : {NameScan::Portable, NameScan::Sse2, NameScan::Avx2}) {
                if (!canRun(scan))
                    continue;
                for (const quint64 occurrences : {quint64(0), quint64(names.size())}) {
                    const std::vector<int> found = rowsContaining(
                        folded, needle, NeedleProbes{probe, second, occurrences}, allowed, scan);
                    QVERIFY2(found == expected,
                             qPrintable(QStringLiteral("%1 \"%2\" probes %3, %4, %5%6")
                                            .arg(nameScanName(scan), QString::fromStdString(needle))
                                            .arg(probe)
                                            .arg(second)
                                            .arg(occurrences)
                                            .arg(allowed ? ", some rows" : "")));
                }
            }
        }
    }
}

// Names so long that a block of 64 of them spans more than 64 KiB: their starts are kept
// whole, and the scan still finds each name.
void TestPriceIndex::scansNamesOfAnyLength()
{
    std::string buffer;
    NameStarts starts;
    starts.append(0);
    std::vector<int> expected;
    for (int row = 0; row < 200; ++row) {
        std::string name(row % 3 == 0 ? 4000 : 3, 'x');
        if (row % 5 == 0) {
            name.back() = 'y';
            expected.push_back(row);
        }
        buffer += name;
        starts.append(static_cast<quint32>(buffer.size()));
    }
    QVERIFY(starts.bytes() >= starts.size() * sizeof(quint32)); // kept whole
    QCOMPARE(starts[199] + 3, quint32(buffer.size()));
    const FoldedNames folded{reinterpret_cast<const unsigned char*>(buffer.data()), &starts, 200};
    for (const NameScan scan : {NameScan::Portable, NameScan::Sse2, NameScan::Avx2}) {
        if (!canRun(scan))
            continue;
        QCOMPARE(rowsContaining(folded, "xy", NeedleProbes{1, 0, 0}, nullptr, scan), expected);
        QCOMPARE(rowsContaining(folded, "xy", NeedleProbes{1, 0, 1000}, nullptr, scan), expected);
    }
}

// A table of deleted and blank records here and there, indexed by several threads: every
// search gives the rows, in the order, that reading the file record by record gives, and each
// row is its record.
void TestPriceIndex::indexInPartsAnswersAsTheFile()
{
    const PriceTable table(m_largeTable);
    table.waitForIndex();
    QCOMPARE(table.rowCount(), static_cast<int>(m_largeRows.size()));
    const int name = table.dbf().fieldIndex(kNameField);
    for (int row = 0; row < table.rowCount(); row += 997)
        QCOMPARE(table.text(row, name), m_largeRows[static_cast<size_t>(row)].name);
    QCOMPARE(table.text(table.rowCount() - 1, name), m_largeRows.back().name);
    for (const RowConditions& conditions : searches()) {
        const std::vector<int> expected = referenceSelect(m_largeRows, conditions);
        QVERIFY2(table.select(conditions) == expected,
                 qPrintable(conditions.nameContains.value_or(QStringLiteral("(no name)"))));
    }
    // The index is less than the names in UTF-16 were.
    QVERIFY(table.indexBytes() < table.foldedNames().size() * 2);
}

void TestPriceIndex::rowsFollowRecordsLeftOutAnywhere_data()
{
    QTest::addColumn<QList<int>>("leftOut");
    QTest::newRow("none") << QList<int>{};
    QTest::newRow("the first record") << QList<int>{0};
    QTest::newRow("in the first page") << QList<int>{PriceTable::kFirstPageRows / 2};
    QTest::newRow("the first after the first page") << QList<int>{PriceTable::kFirstPageRows};
    QTest::newRow("in the middle") << QList<int>{kLargeTableRows / 2};
    QTest::newRow("the last record") << QList<int>{kLargeTableRows - 1};
    QTest::newRow("several") << QList<int>{3, 70'000, 70'001, kLargeTableRows - 2};
}

// Rows are held without their record numbers while no record is left out; wherever one is
// left out, in whichever part, every row after it is still the right record.
void TestPriceIndex::rowsFollowRecordsLeftOutAnywhere()
{
    QFETCH(QList<int>, leftOut);
    const QString path = m_folder.filePath(QStringLiteral("left-out.dbf"));
    QFile::remove(path);
    demo::DemoPriceOptions options;
    options.rows = kLargeTableRows;
    demo::writeDemoPriceList(path, options);
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        const DbfTable dbf(path);
        for (const int record : leftOut) {
            QVERIFY(file.seek(dbf.recordOffset(record)));
            QCOMPARE(file.write("*", 1), 1);
        }
    }
    const std::vector<Reference> expected = referenceRows(path);
    const PriceTable table(path);
    table.waitForIndex();
    QCOMPARE(table.rowCount(), static_cast<int>(expected.size()));
    const int name = table.dbf().fieldIndex(kNameField);
    for (int row = 0; row < table.rowCount(); ++row) {
        if (table.text(row, name) != expected[static_cast<size_t>(row)].name)
            QFAIL(qPrintable(QStringLiteral("row %1 is another record").arg(row)));
    }
    const RowConditions inStock{QStringLiteral("а"), std::nullopt, true};
    QVERIFY(table.select(inStock) == referenceSelect(expected, inStock));
}

// A search made at once after opening, before the index is complete, waits for it and gives
// the whole answer; so does the catalogue query's.
void TestPriceIndex::searchDuringTheBuildWaitsForTheWholeAnswer()
{
    const RowConditions conditions{QStringLiteral("ар"), std::nullopt, true};
    const std::vector<int> expected = referenceSelect(m_largeRows, conditions);
    {
        const PriceTable table(m_largeTable);
        QVERIFY(!table.isIndexReady());
        QCOMPARE(table.firstPageRowCount(), PriceTable::kFirstPageRows);
        QVERIFY(table.select(conditions) == expected);
    }
    CatalogueQuery query(m_folder.path());
    CatalogueStatement statement =
        fullCatalogue(QStringLiteral("large.dbf"), QStringLiteral("Price01"));
    statement.nameContains = conditions.nameContains;
    statement.inStockOnly = true;
    query.setStatement(statement);
    query.open();
    QCOMPARE(query.rowCount(), static_cast<int>(expected.size()));
    QCOMPARE(query.shownRowCount(), query.rowCount());
}

// Closed while its index is being built, again and again, in every way the catalogue closes
// a table: nothing of it is used after it is gone (the sanitizer build watches).
void TestPriceIndex::tableClosedDuringTheBuild()
{
    for (int round = 0; round < 5; ++round) {
        const PriceTable table(m_largeTable);
        QCOMPARE(table.text(0, table.dbf().fieldIndex(kNameField)), m_largeRows.front().name);
    }
    const QString other = m_folder.filePath(QStringLiteral("other.dbf"));
    QVERIFY(QFile::copy(m_largeTable, other));
    for (int round = 0; round < 3; ++round) {
        auto query = std::make_unique<CatalogueQuery>(m_folder.path());
        query->setStatement(fullCatalogue(QStringLiteral("large.dbf"), QStringLiteral("Price01")));
        query->open();
        query->reload(); // the table read anew while the first one is still being indexed
        // Another table while this one is being indexed: the first one's completion does not
        // change the other's result.
        query->setStatement(fullCatalogue(QStringLiteral("other.dbf"), QStringLiteral("Price01")));
        query->open();
        QCOMPARE(query->shownRowCount(), PriceTable::kFirstPageRows);
        QTRY_COMPARE(query->shownRowCount(), static_cast<int>(m_largeRows.size()));
        query->setStatement(fullCatalogue(QStringLiteral("large.dbf"), QStringLiteral("Price01")));
        query->open();
        query.reset(); // gone before the index is
    }
    QFile::remove(other);
}

// The file cut short while its index is being built: the index keeps what could be read,
// every call answers, and the rows that are gone read as blank.
void TestPriceIndex::tableShortenedDuringTheBuild()
{
    const QString path = m_folder.filePath(QStringLiteral("shortened.dbf"));
    QVERIFY(QFile::copy(m_largeTable, path));
    const PriceTable table(path);
    const qint64 half = table.dbf().recordOffset(table.dbf().recordCount() / 2);
    QVERIFY(QFile::resize(path, half));
    table.waitForIndex();
    QVERIFY(table.rowCount() >= table.firstPageRowCount());
    QVERIFY(table.rowCount() <= static_cast<int>(m_largeRows.size()));
    const int name = table.dbf().fieldIndex(kNameField);
    for (int row = 0; row < table.rowCount(); row += 97) {
        const QString text = table.text(row, name);
        QVERIFY(text.isEmpty() || text == m_largeRows[static_cast<size_t>(row)].name);
    }
    QCOMPARE(table.text(PriceTable::kFirstPageRows - 1, name),
             m_largeRows[PriceTable::kFirstPageRows - 1].name);
    const std::vector<int> rows = table.select(RowConditions{QStringLiteral("а"), {}, true});
    QVERIFY(rows.size() <= static_cast<size_t>(table.rowCount()));
    QVERIFY(std::is_sorted(rows.begin(), rows.end()));
    QVERIFY(!table.isCurrent());
}

QTEST_GUILESS_MAIN(TestPriceIndex)
#include "tst_price_index.moc"
