// The red marking's rule as the catalogue grid asks it, row by row, from the dates a price
// table stores (written by python3-dbf, then given the exact bytes of each case): it must say
// what the rule on the engine's date text says, for every stored form, in every locale.
#include "catalogue/CatalogueModel.h"
#include "catalogue/CatalogueQuery.h"
#include "catalogue/CatalogueStatement.h"
#include "catalogue/NewGoods.h"
#include "support/PriceTableWriter.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

using namespace kv;

namespace {

const QString kTable = QStringLiteral("price.dbf");
const QDate kToday(2027, 1, 1); // the day after a year boundary

struct StoredCase
{
    const char* name;
    QByteArray createDate; // the field's 8 bytes as stored
    int highlightDays;
    bool marked;
};

QByteArray stored(const QDate& date)
{
    return date.toString(QStringLiteral("yyyyMMdd")).toLatin1();
}

QList<StoredCase> storedCases()
{
    return {
        {"blank", "        ", 90, false},
        {"zeros", "00000000", 90, false},
        {"NULs", QByteArray(8, '\0'), 90, false},
        {"letters", "2026AB01", 90, false},
        {"month 13", "20261301", 90, false},
        {"30 February", "20260230", 90, false},
        {"year 0", "00000101", 90, false},
        {"seven digits", "2026123 ", 90, false},
        {"bytes of another code page", "\xC4\xE0\xF2\xE0\x20\xEE\xF2\xF7", 90, false},
        {"a short date text instead of digits", "1.1.2027", 90, false},
        {"today", stored(kToday), 90, true},
        {"today, marking off", stored(kToday), 0, false},
        {"tomorrow, marking off", stored(kToday.addDays(1)), 0, true},
        {"tomorrow", stored(kToday.addDays(1)), 90, true},
        {"yesterday, across the year, 1 day", stored(kToday.addDays(-1)), 1, false},
        {"yesterday, across the year, 2 days", stored(kToday.addDays(-1)), 2, true},
        {"89 days back", stored(kToday.addDays(-89)), 90, true},
        {"90 days back", stored(kToday.addDays(-90)), 90, false},
        {"a year back", stored(kToday.addYears(-1)), 365, false},
        {"a year and a day ahead", stored(kToday.addYears(1).addDays(1)), 90, true},
    };
}

// The table with one goods item per case, its CreateDate the case's bytes.
bool writeTable(const QString& path, const QList<StoredCase>& cases)
{
    QJsonArray goods;
    for (int row = 0; row < cases.size(); ++row)
        goods.append(QJsonObject{{"CreateDate", QJsonValue()},
                                 {"TovarSCod", QString::number(4601000000000LL + row)},
                                 {"TovarName", QString::fromLatin1(cases[row].name)}});
    if (!test::writePriceTable(path, goods))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    const QByteArray header = file.read(12);
    const int headerLength = static_cast<uchar>(header[8]) | (static_cast<uchar>(header[9]) << 8);
    const int recordLength = static_cast<uchar>(header[10]) | (static_cast<uchar>(header[11]) << 8);
    for (int row = 0; row < cases.size(); ++row) {
        // CreateDate is the first field, right after the deletion flag.
        if (!file.seek(headerLength + qint64(row) * recordLength + 1) ||
            file.write(cases[row].createDate) != 8)
            return false;
    }
    return true;
}

} // namespace

class NewGoodsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void storedDates_data();
    void storedDates();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void NewGoodsTest::initTestCase()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(writeTable(m_dir->filePath(kTable), storedCases()));
}

void NewGoodsTest::cleanupTestCase()
{
    QLocale::setDefault(QLocale::system());
}

void NewGoodsTest::storedDates_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("highlightDays");
    QTest::addColumn<bool>("marked");
    const QList<StoredCase> cases = storedCases();
    // The engine's text is the locale's short date: day first, month first, and the C locale's.
    for (const char* locale : {"ru_RU", "en_US", "C"}) {
        for (int row = 0; row < cases.size(); ++row)
            QTest::addRow("%s, %s", locale, cases[row].name)
                << QString::fromLatin1(locale) << row << cases[row].highlightDays
                << cases[row].marked;
    }
}

void NewGoodsTest::storedDates()
{
    QFETCH(QString, locale);
    QFETCH(int, row);
    QFETCH(int, highlightDays);
    QFETCH(bool, marked);
    QLocale::setDefault(QLocale(locale));
    CatalogueQuery query(m_dir->path());
    query.setStatement(fullCatalogue(kTable, QStringLiteral("Price01")));
    query.open();
    const CatalogueModel model(query);
    QCOMPARE(model.rowCount(), storedCases().size());

    QCOMPARE(model.isNewGoods(row, kToday, highlightDays), marked);
    // The rule on the text the grid's date column shows gives the same.
    const QString shown = model.index(row, kCreateDateGridColumn).data().toString();
    QCOMPARE(isNewGoods(shown, kToday, highlightDays), marked);
}

QTEST_GUILESS_MAIN(NewGoodsTest)
#include "tst_new_goods.moc"
