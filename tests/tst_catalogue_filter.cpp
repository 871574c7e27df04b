// What each catalogue action selects, the price tiers, the red marking of new goods, the
// texts of the status bar and the copies, and the administrator key sequence: the logic
// behind the catalogue's controls, without a window.
#include "catalogue/AdminKeySequence.h"
#include "catalogue/CatalogueFilter.h"
#include "catalogue/CatalogueTexts.h"
#include "catalogue/NewGoods.h"
#include "catalogue/PriceTiers.h"
#include "platform/LocaleFormat.h"

#include <QLocale>
#include <QtTest>

using namespace kv;

// Checks pure functions with table-driven Qt tests: a data method adds named rows, and the test
// method of the same name runs once per row, fetching the columns by name. The action tests pass a
// filter and an action to buildCatalogueQuery and compare the returned statement field by field,
// so no table is opened. The remaining tests cover price labels, dates, goods texts and key
// presses. State is carried between calls just in the key sequence tests, where a local position
// is handed to each call and changed by it.
Q_DECLARE_METATYPE(kv::CatalogueAction)

namespace {

const QString kTable = QStringLiteral("price.dbf");
const QString kPrice = QStringLiteral("Price03");

struct Expected
{
    std::optional<QString> name;
    std::optional<QString> category;
    bool stock = false;
};

} // namespace

class CatalogueFilterTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this once before the first test. The new-goods rows write their dates in the
    // locale's short form, so without a fixed default locale the texts would depend on the
    // machine.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    void decisionTable_data();
    void decisionTable();
    void everyQuerySelectsTheNineColumns();
    void categoryListSelectsDistinctCategories();

    void priceTiers_data();
    void priceTiers();

    void newGoods_data();
    void newGoods();

    void statusAndCopyTexts();

    void adminSequence_data();
    void adminSequence();
    void adminSequenceAnyLayout();
};

// The first four columns are the input and the last four the expected result. A column's name and
// type must match the QFETCH in decisionTable(), and the values of a row must follow the order in
// which the columns are added here.
void CatalogueFilterTest::decisionTable_data()
{
    QTest::addColumn<CatalogueAction>("action");
    QTest::addColumn<bool>("categoriesTicked");
    QTest::addColumn<bool>("listShown");
    QTest::addColumn<bool>("inStock");
    QTest::addColumn<bool>("empties");
    QTest::addColumn<bool>("nameCondition");
    QTest::addColumn<bool>("categoryCondition");
    QTest::addColumn<bool>("stockCondition");

    using A = CatalogueAction;
    // action, categories ticked, list shown, in stock | empties, name, category, stock
    QTest::newRow("search, list hidden")
        << A::SearchChanged << false << false << false << false << true << false << false;
    QTest::newRow("search, list hidden, in stock")
        << A::SearchChanged << false << false << true << false << true << false << true;
    QTest::newRow("search, list shown")
        << A::SearchChanged << true << true << false << false << true << true << false;
    QTest::newRow("search, list shown, in stock")
        << A::SearchChanged << true << true << true << false << true << true << true;
    // The search reads the list, not the box: they differ after a failed category fill.
    QTest::newRow("search, box ticked, list hidden")
        << A::SearchChanged << true << false << false << false << true << false << false;
    // The actions from here on expect no name condition, although the test passes a search text
    // every time: the action decides whether that text counts.
    QTest::newRow("categories on")
        << A::CategoriesToggled << true << true << false << true << false << true << false;
    QTest::newRow("categories on, in stock")
        << A::CategoriesToggled << true << true << true << true << false << true << true;
    QTest::newRow("categories off")
        << A::CategoriesToggled << false << false << false << true << false << false << false;
    // Switching the categories off drops both other conditions as well, even with the list still
    // shown and the stock box ticked, so this action leads back to the whole catalogue.
    QTest::newRow("categories off, in stock ignored")
        << A::CategoriesToggled << false << true << true << true << false << false << false;
    QTest::newRow("category chosen")
        << A::CategoryChosen << true << true << false << true << false << true << false;
    QTest::newRow("category chosen, in stock")
        << A::CategoryChosen << true << true << true << true << false << true << true;
    QTest::newRow("in stock on, list shown")
        << A::InStockToggled << true << true << true << true << false << true << true;
    QTest::newRow("in stock on, list hidden")
        << A::InStockToggled << false << false << true << true << false << false << true;
    // Unticking the stock box removes the stock condition but keeps the category one while the
    // list is shown.
    QTest::newRow("in stock off, list shown")
        << A::InStockToggled << true << true << false << true << false << true << false;
    QTest::newRow("in stock off, list hidden")
        << A::InStockToggled << false << false << false << true << false << false << false;
    QTest::newRow("tier, categories on, in stock")
        << A::PriceTierChosen << true << true << true << true << false << true << true;
    QTest::newRow("tier, categories on")
        << A::PriceTierChosen << true << true << false << true << false << true << false;
    QTest::newRow("tier, in stock")
        << A::PriceTierChosen << false << false << true << true << false << false << true;
    QTest::newRow("tier") << A::PriceTierChosen << false << false << false << true << false << false
                          << false;
    // The tier reads the box, not the list.
    QTest::newRow("tier, box ticked, list hidden")
        << A::PriceTierChosen << true << false << false << true << false << true << false;
}

void CatalogueFilterTest::decisionTable()
{
    QFETCH(CatalogueAction, action);
    QFETCH(bool, categoriesTicked);
    QFETCH(bool, listShown);
    QFETCH(bool, inStock);
    QFETCH(bool, empties);
    QFETCH(bool, nameCondition);
    QFETCH(bool, categoryCondition);
    QFETCH(bool, stockCondition);

    // Texts that would break a statement built as SQL text.
    const CatalogueFilter filter{QStringLiteral("Мыло 'Ёлочка' 10%"), categoriesTicked, listShown,
                                 QStringLiteral("Бытовая химия"), inStock};
    // The search text goes in unchanged even for actions that empty the search. In those rows the
    // builder has to leave it out by itself, without relying on the caller to clear the field
    // first.
    const CatalogueStatement statement = buildCatalogueQuery(action, filter, kTable, kPrice);

    QCOMPARE(emptiesSearch(action), empties);
    QCOMPARE(statement.kind, CatalogueStatement::Kind::Select);
    // Comparing optionals tells a missing condition from one with an empty text. The expected
    // value is the raw text, so apostrophes and the per-cent sign must arrive in the statement
    // neither escaped nor doubled.
    QCOMPARE(statement.nameContains,
             nameCondition ? std::optional<QString>(filter.searchText) : std::nullopt);
    QCOMPARE(statement.categoryContains,
             categoryCondition ? std::optional<QString>(filter.selectedCategory) : std::nullopt);
    QCOMPARE(statement.inStockOnly, stockCondition);
}

void CatalogueFilterTest::everyQuerySelectsTheNineColumns()
{
    // Everything is switched on while both texts are empty, so the same filter also serves the
    // check of empty conditions at the end.
    const CatalogueFilter filter{QString(), true, true, QString(), true};
    for (const CatalogueAction action :
         {CatalogueAction::SearchChanged, CatalogueAction::CategoriesToggled,
          CatalogueAction::CategoryChosen, CatalogueAction::InStockToggled,
          CatalogueAction::PriceTierChosen}) {
        const CatalogueStatement statement =
            buildCatalogueQuery(action, filter, kTable, QStringLiteral("Price06"));
        QCOMPARE(statement.tableFile, kTable);
        // The order matters as well as the names: the chosen price field takes the seventh place,
        // between the stock and the purchase column, whichever action built the statement.
        QCOMPARE(statement.columns,
                 QStringList({"CreateDate", "VidTovar", "TovarSCod", "TovarName", "TovarEdini",
                              "OtdelOst", "Price06", "Zakupka", "Rezerv"}));
    }
    // A search text deleted to nothing and an empty category still are conditions, which
    // match everything.
    const CatalogueStatement emptied =
        buildCatalogueQuery(CatalogueAction::SearchChanged, filter, kTable, kPrice);
    // An optional that holds an empty string is not equal to std::nullopt, so this fails if the
    // builder treats an empty text as no condition.
    QCOMPARE(emptied.nameContains, std::optional<QString>(QString()));
    QCOMPARE(emptied.categoryContains, std::optional<QString>(QString()));
}

void CatalogueFilterTest::categoryListSelectsDistinctCategories()
{
    // A table name other than kTable shows that the name comes from the argument.
    const CatalogueStatement statement = categoryList(QStringLiteral("pricereg.dbf"));
    QCOMPARE(statement.kind, CatalogueStatement::Kind::DistinctValues);
    QCOMPARE(statement.tableFile, QStringLiteral("pricereg.dbf"));
    QCOMPARE(statement.columns, QStringList{"VidTovar"});
    // The category list must cover the whole table, so it carries none of the conditions that
    // narrow the goods.
    QVERIFY(!statement.nameContains && !statement.categoryContains && !statement.inStockOnly);
}

// The wholesale numbers run against the field numbers: "ОПТ n" maps to field 7 - n, so "ОПТ 5"
// gives Price02 and "ОПТ 1" gives Price06. Retail comes first with Price01.
void CatalogueFilterTest::priceTiers_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("field"); // empty: no tier

    QTest::newRow("retail") << "РОЗНИЦА"
                            << "Price01";
    QTest::newRow("wholesale 5") << "ОПТ 5"
                                 << "Price02";
    QTest::newRow("wholesale 4") << "ОПТ 4"
                                 << "Price03";
    QTest::newRow("wholesale 3") << "ОПТ 3"
                                 << "Price04";
    QTest::newRow("wholesale 2") << "ОПТ 2"
                                 << "Price05";
    QTest::newRow("wholesale 1") << "ОПТ 1"
                                 << "Price06";
    // From here on the labels must give no tier. The match is exact, so a change of letter case or
    // one trailing blank is enough to miss, as are the prompt and a half-typed label.
    QTest::newRow("lower case") << "опт 3"
                                << "";
    QTest::newRow("trailing blank") << "ОПТ 3 "
                                    << "";
    QTest::newRow("prompt") << "выбрать цену..."
                            << "";
    QTest::newRow("part typed") << "ОПТ"
                                << "";
    QTest::newRow("empty") << ""
                           << "";
}

void CatalogueFilterTest::priceTiers()
{
    QFETCH(QString, label);
    QFETCH(QString, field);
    // An empty field in the row stands for std::nullopt, so a function that returned an empty
    // string for an unknown label would fail here.
    QCOMPARE(priceTierField(label), field.isEmpty() ? std::nullopt : std::optional<QString>(field));
}

// Goods are marked when daysAgo is less than highlightDays, that is when the date lies strictly
// after today minus the period. With 90 days and today at 21.12.2026 the limit is 22.09.2026:
// goods of that day are no longer marked, those of 23.09.2026 are.
void CatalogueFilterTest::newGoods_data()
{
    QTest::addColumn<int>("daysAgo"); // of CreateDate before today
    QTest::addColumn<int>("highlightDays");
    QTest::addColumn<bool>("marked");

    QTest::newRow("89 of 90 days") << 89 << 90 << true;
    QTest::newRow("exactly 90 days") << 90 << 90 << false;
    QTest::newRow("91 days") << 91 << 90 << false;
    QTest::newRow("today") << 0 << 90 << true;
    QTest::newRow("tomorrow") << -1 << 90 << true;
    QTest::newRow("off: today") << 0 << 0 << false;
    // A period of zero does not switch the marking off for future dates: -1 is less than 0, so
    // tomorrow's goods are marked while today's are not.
    QTest::newRow("off: tomorrow") << -1 << 0 << true;
    QTest::newRow("off: next year") << -365 << 0 << true;
    QTest::newRow("one day: yesterday") << 1 << 1 << false;
}

void CatalogueFilterTest::newGoods()
{
    QFETCH(int, daysAgo);
    QFETCH(int, highlightDays);
    QFETCH(bool, marked);
    // A fixed day keeps the rows independent of the date on which the tests run. A negative
    // daysAgo gives a date after it.
    const QDate today(2026, 12, 21);
    // The date as the engine gives it: the locale's short form.
    const QString created = formatShortDate(today.addDays(-daysAgo));
    QCOMPARE(isNewGoods(created, today, highlightDays), marked);
}

void CatalogueFilterTest::statusAndCopyTexts()
{
    // The status text separates code and name with two blanks, the copy text with a bar. Both take
    // finished texts, so the price keeps the decimal comma it was given.
    QCOMPARE(goodsStatusText("4601000000011", "Ёршик"), QStringLiteral("4601000000011  Ёршик"));
    QCOMPARE(goodsCopyText("4601000000011", "Ёршик", "150,5"),
             QStringLiteral("4601000000011 | Ёршик | цена - 150,5 руб."));
    // Goods without a price: nothing between the dash and the currency.
    QCOMPARE(goodsCopyText("4601000000035", "Скидка 10% на ёлки", ""),
             QStringLiteral("4601000000035 | Скидка 10% на ёлки | цена -  руб."));

    const QDate today(2026, 12, 21);
    // Goods without a date are not marked, even though the period is switched on.
    QVERIFY(!isNewGoods(QString(), today, 90));
    // A date the locale cannot read is simply not new.
    QVERIFY(!isNewGoods(QStringLiteral("31.02.2026"), today, 90));
    // A text with no date in it fails to parse just like the impossible day above, and neither may
    // raise an error or count as today.
    QVERIFY(!isNewGoods(QStringLiteral("вчера"), today, 90));
}

// The position is the number of the letter expected next, starting at 1: after four correct
// letters it is 5, and completing the sequence puts it back to 1.
void CatalogueFilterTest::adminSequence_data()
{
    QTest::addColumn<QString>("keys"); // ^ = Ctrl pressed, _ = Ctrl released, others letters
    QTest::addColumn<bool>("completed");
    QTest::addColumn<int>("position");

    QTest::newRow("full") << "^VOLTK" << true << 1;
    QTest::newRow("four letters") << "^VOLT" << false << 5;
    QTest::newRow("wrong letter") << "^VOLXTK" << false << 1;
    QTest::newRow("wrong letter, then all again") << "^VOLX^VOLTK" << true << 1;
    // The second V arrives where the third letter is due, so the position falls back to 1 and that
    // V is not taken as a new first letter. The letters after it then fail one by one.
    QTest::newRow("a wrong V does not begin anew") << "^VOVOLTK" << false << 1;
    // Pressing Ctrl again restarts the sequence: the position was 3 after two letters, and had it
    // stayed there, the remaining three letters would have completed it.
    QTest::newRow("Ctrl released between letters") << "^VO_^LTK" << false << 1;
    QTest::newRow("Ctrl pressed again, all again") << "^VO_^VOLTK" << true << 1;
    QTest::newRow("keys without Ctrl count for nothing") << "_XYZ^VOLTK" << true << 1;
    // Letters without Ctrl neither advance nor reset: three correct letters leave the position at
    // 4, and it is still 4 after the release and three other keys.
    QTest::newRow("keys without Ctrl change nothing") << "^VOL_XYZ" << false << 4;
    QTest::newRow("no Ctrl at all") << "_VOLTK" << false << 1;
    QTest::newRow("twice") << "^VOLTKVOLTK" << true << 1;
}

void CatalogueFilterTest::adminSequence()
{
    QFETCH(QString, keys);
    QFETCH(bool, completed);
    QFETCH(int, position);

    // The position belongs to the caller and must start at 1; the function reads and updates it on
    // every call.
    int at = 1;
    bool ctrl = false;
    bool done = false;
    for (const QChar key : keys) {
        if (key == QLatin1Char('_')) {
            ctrl = false; // a release is no key press
            continue;
        }
        if (key == QLatin1Char('^')) {
            ctrl = true;
            // The press of Ctrl itself is passed on, since it is what restarts the sequence. The
            // call stands before "|| done" so that it still runs after a completion; the other way
            // round, short-circuiting would skip it and freeze the position.
            done = advanceAdminKeySequence(at, Qt::Key_Control, false) || done;
            continue;
        }
        // For capital Latin letters the character code equals the Qt::Key value, so the letters of
        // the row can be passed as keys directly.
        done = advanceAdminKeySequence(at, key.unicode(), ctrl) || done;
    }
    QCOMPARE(done, completed);
    QCOMPARE(at, position);
}

void CatalogueFilterTest::adminSequenceAnyLayout()
{
    // With the Russian layout active the same keys give М, Щ, Д, Е, Л.
    int at = 1;
    // These are the first four letters as Unicode code points. None of them may report completion;
    // the fifth, passed separately below, must.
    const QList<int> russian = {0x41C, 0x429, 0x414, 0x415};
    for (const int key : russian)
        QVERIFY(!advanceAdminKeySequence(at, key, true));
    QVERIFY(advanceAdminKeySequence(at, 0x41B, true));
    // A key that is not a letter passes through the mapping unchanged.
    QCOMPARE(latinLetterKey(Qt::Key_Up), int(Qt::Key_Up));
}

// No GUI application is created, so the tests run without a display. The moc output on the next
// line is needed because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(CatalogueFilterTest)
#include "tst_catalogue_filter.moc"
