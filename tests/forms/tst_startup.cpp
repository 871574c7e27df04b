// Start-up of the real main window in a throwaway installation folder: the two start-up
// states, the choice of the price table, the restored order, the faults start-up survives,
// the layout and the exit.

#include "catalogue/CatalogueModel.h"
#include "catalogue/CatalogueQuery.h"
#include "config/IniFile.h"
#include "config/ProtectedValue.h"
#include "demo/DemoPriceList.h"
#include "forms/MainWindow.h"
#include "forms/MessageBox.h"
#include "forms/ProgramDialogs.h"
#include "forms/support/Captions.h"
#include "order/OrderGrid.h"
#include "order/SavedOrder.h"
#include "order/TextGridModel.h"
#include "platform/TextCodec.h"
#include "platform/WebBrowser.h"
#include "support/OneLineInstallation.h"
#include "support/ProgramProcess.h"
#include "support/SavedOrderFixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <QWindow>

#include <algorithm>

#include <memory>
#include <sys/resource.h>

using namespace kv;
using kv::test::savedOrderWithOneLine;

namespace {

// One message as it reached the interceptor. The visibility has to be sampled at that moment: a
// test looks at the record after the form is built, when it can no longer tell whether a window
// was up while the message was being told.
struct RecordedMessage
{
    QString text;
    bool anyWindowVisible;
};

// Looks at all top-level widgets, not just the main form, so a splash or dialog on screen would
// count too. Widgets that exist but were not shown do not count.
bool anyWindowVisible()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.cbegin(), windows.cend(),
                       [](const QWidget* window) { return window->isVisible(); });
}

// An installation folder as the distributor ships it, plus what the user's runs leave there.
class Installation
{
public:
    // The folder is a fresh temporary one, so no test sees files left by another.
    Installation() { QVERIFY(m_folder.isValid()); }

    // Ends in a slash, so a file name can be appended directly. The form gets its folder in this
    // same form.
    QString dataDir() const { return m_folder.path() + QLatin1Char('/'); }
    QString file(const QString& name) const { return dataDir() + name; }

    // Writes key.sir key by key. The organisation and region are the texts priceTablePresent()
    // later expects on the labels; col names the price field to bind, and flag decides between the
    // tables price and pricereg. Tests of a missing or broken key.sir leave this call out.
    void writeProfile(const QString& col = QStringLiteral("Price03"),
                      const QString& flag = QStringLiteral("0"))
    {
        const QString profile = file(QStringLiteral("key.sir"));
        ini::writeValue(profile, QStringLiteral("Options"), QStringLiteral("Org"),
                        QStringLiteral("ООО «Ромашка»"));
        ini::writeValue(profile, QStringLiteral("Options"), QStringLiteral("Col"), col);
        ini::writeValue(profile, QStringLiteral("Options"), QStringLiteral("Region"),
                        QStringLiteral("Самара"));
        ini::writeValue(profile, QStringLiteral("Options"), QStringLiteral("Flag"), flag);
        ini::writeValue(profile, QStringLiteral("Options"), QStringLiteral("email"),
                        QStringLiteral("zakaz@romashka.example"));
    }
    // The total lives in key.sir, apart from the order lines in temp.zak. A test can therefore
    // make the two disagree, such as a total of 999,5 over a line worth 301, to see which one is
    // shown.
    void writeSavedTotal(const QString& total)
    {
        ini::writeValue(file(QStringLiteral("key.sir")), QStringLiteral("Works"),
                        QStringLiteral("SumCol"), total);
    }
    // Takes the name without its extension, as SharedState::priceTableName holds it. Tests choose
    // the row count so that the number of rows in the grid tells which table was opened.
    void writeTable(const QString& name, int rows)
    {
        demo::DemoPriceOptions options;
        options.rows = rows;
        demo::writeDemoPriceList(file(name + QStringLiteral(".dbf")), options);
    }
    // Date and time are two separate keys; the form shows them joined by a blank, so "20.12.2024"
    // and "17:45:02" become "20.12.2024 17:45:02".
    void writeStamp(const QString& date, const QString& time)
    {
        ini::writeValue(file(QStringLiteral("dp.spr")), QStringLiteral("Options"),
                        QStringLiteral("date"), date);
        ini::writeValue(file(QStringLiteral("dp.spr")), QStringLiteral("Options"),
                        QStringLiteral("time"), time);
    }
    // Takes text rather than a number, so that a test can store what is not a whole number, such
    // as "12,5".
    void writeMinusdate(const QString& value)
    {
        ini::writeValue(file(QStringLiteral("settings.ini")), QStringLiteral("OptionsWork"),
                        QStringLiteral("minusdate"), value);
    }
    // Writes the lines as they are, in Windows-1251, without checking them: the first is the
    // column count, the second the row count, the cell texts follow. Tests pass damaged lists
    // through here on purpose.
    void writeSavedOrder(const QStringList& lines)
    {
        writeLinesCp1251(file(QStringLiteral("temp.zak")), lines);
    }

private:
    // Deletes the folder with its contents on destruction. Tests declare the Installation before
    // the form, so the form is destroyed first, while its files still exist.
    QTemporaryDir m_folder;
};

// Compared as a whole text. Tests that write no price table expect this message as part of a
// normal start and check that nothing else was told.
const QString kMissingTableMessage =
    QStringLiteral("Не найден прайс-лист! Нажмите на кнопку \"Загрузить прайс\"");

// Finds a descendant by object name and type. A wrong name or type ends the whole run through
// qFatal, so callers use the result without a null check.
template <typename Widget> Widget* control(QWidget& form, const char* name)
{
    auto* found = form.findChild<Widget*>(QLatin1String(name));
    if (!found)
        qFatal("no control %s", name);
    return found;
}

} // namespace

// Each test lays out an Installation, builds the form over it with start(), and then compares
// widgets, shared state, files and recorded messages with what that folder should give. Nothing is
// shared between tests except m_messages, which init() empties.
class StartupTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void priceTablePresent_data();
    void priceTablePresent();
    void gridRowIsQueryRow();
    void priceTableMissing();
    void flagChoosesPriceTable_data();
    void flagChoosesPriceTable();
    void savedOrderRestored_data();
    void savedOrderRestored();
    void damagedSavedOrderIsReported();
    void savedOrderFileVariants_data();
    void savedOrderFileVariants();
    void minusdate_data();
    void minusdate();
    void unknownPriceColumnIsReported();
    void badProfileIsNamed_data();
    void badProfileIsNamed();
    void designedClientAreaAndAnchors();
    void captionsAreNotClipped();
    void menuOpensDialogsModally_data();
    void menuOpensDialogsModally();
    void websiteCommands_data();
    void websiteCommands();
    void newsViewLoadsNothing();
    void exitCommandsCloseWindow_data();
    void exitCommandsCloseWindow();
    void closingMainWindowEndsProgram();
    void fileSizeLimitIsNotFatal();

private:
    // Start-up takes place in the form's constructor, so its messages are recorded and its grids
    // filled when this returns. The window is not shown yet; tests that need real geometry, a
    // modal dialog or the closing call show() themselves.
    std::unique_ptr<TForm1> start(const Installation& installation)
    {
        return std::make_unique<TForm1>(installation.dataDir());
    }

    // In the order shown. A test that expects one message checks the size before it reads at(0).
    QList<RecordedMessage> m_messages;
};

void StartupTest::init()
{
    // The expected texts use Russian notation, such as the decimal comma in 150,5. Fixing the
    // default locale keeps the results from depending on the settings of the machine.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    m_messages.clear();
    // Answers Ok at once, so start-up goes on without a user. It has to be in place before the
    // form is built, because the messages under test come from the constructor.
    setMessageInterceptor([this](const ShownMessage& message) {
        m_messages.append({message.text, anyWindowVisible()});
        return QMessageBox::Ok;
    });
}

// The interceptor captures this object, so it must not outlive the test. Qt Test calls cleanup()
// after a failed test as well.
void StartupTest::cleanup()
{
    setMessageInterceptor({});
}

// Without dp.spr the label reads "000 000" instead of staying blank, and its absence is not
// reported: the test expects no message in either row.
void StartupTest::priceTablePresent_data()
{
    QTest::addColumn<bool>("withStamp");
    QTest::addColumn<QString>("stamp");
    QTest::newRow("stamp") << true << QStringLiteral("20.12.2024 17:45:02");
    QTest::newRow("no dp.spr") << false << QStringLiteral("000 000");
}

void StartupTest::priceTablePresent()
{
    QFETCH(bool, withStamp);
    QFETCH(QString, stamp);
    Installation installation;
    installation.writeProfile(QStringLiteral("Price03"));
    installation.writeTable(QStringLiteral("price"), 25);
    if (withStamp)
        installation.writeStamp(QStringLiteral("20.12.2024"), QStringLiteral("17:45:02"));

    auto form = start(installation);

    // value(0) rather than at(0), because the text may be built even when the check passes; on an
    // empty list it gives an empty record.
    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.value(0).text));
    QCOMPARE(form->windowTitle(), QStringLiteral("КВОРД-Сервис - Система заказов версия 1.3 RC 1"));
    QCOMPARE(control<QLabel>(*form, "Label7")->text(), stamp);
    QCOMPARE(control<QLabel>(*form, "StaticText1")->text(), QStringLiteral("ООО «Ромашка»"));
    QCOMPARE(control<QLabel>(*form, "streg")->text(), QStringLiteral("Самара"));
    QCOMPARE(control<QLabel>(*form, "Label1")->text(), QStringLiteral("0"));
    // What the profile and the stamp hold is shown as written, never as markup.
    for (const char* name : {"Label7", "StaticText1", "streg", "Label1"})
        QCOMPARE(control<QLabel>(*form, name)->textFormat(), Qt::PlainText);
    // isHidden() and not isVisible(): the form has not been shown, so isVisible() would be false
    // for each of its children, while isHidden() still tells which ones were hidden themselves.
    for (const char* name : {"BitBtn1", "BitBtn4"})
        QVERIFY2(!control<QWidget>(*form, name)->isHidden(), name);
    for (const char* name : {"ListBox1", "cbegg", "Memo1"})
        QVERIFY2(control<QWidget>(*form, name)->isHidden(), name);
    for (const char* name : {"CheckBox1", "Edit1", "DBGrid1", "BitBtn2", "CheckBox2", "Button1",
                             "BitBtn6", "BitBtn9", "BitBtnExit"})
        QVERIFY2(control<QWidget>(*form, name)->isEnabled(), name);
    // There is no temp.zak here, so no order was restored and the order grid stays disabled. With
    // a saved order it is enabled, see savedOrderRestored().
    QVERIFY(!control<QWidget>(*form, "StringGrid1")->isEnabled());

    const SharedState& state = form->state();
    QCOMPARE(state.priceColumn, QStringLiteral("Price03"));
    QCOMPARE(state.priceTableName, QStringLiteral("price"));
    // 90 is the value used when there is no settings.ini, as in this installation.
    QCOMPARE(state.highlightDays, 90);
    QCOMPARE(state.adminKeyPosition, 1);
    QCOMPARE(state.orderTotal, QStringLiteral("0"));

    // The grid shows the whole table, its price column bound to the profile's Col.
    auto* grid = control<QTableView>(*form, "DBGrid1");
    QVERIFY(grid->model());
    QCOMPARE(grid->model()->rowCount(), 25);
    QCOMPARE(grid->model()->headerData(7, Qt::Horizontal).toString(), QStringLiteral("Цена"));
    // The column is looked up by field name and compared with grid column 7 in the first, middle
    // and last of the 25 rows. A grid bound to another price field would show the right title but
    // different values.
    const int price = form->query().columnIndex(QStringLiteral("Price03"));
    QVERIFY(price >= 0);
    for (int row : {0, 12, 24})
        QCOMPARE(grid->model()->index(row, 7).data().toString(), form->query().text(row, price));
    // The model has more columns than the user sees: 0 and 8 are hidden, 1 to 7 are shown. The
    // widths list starts at the first shown column, hence column - 1 below: column 2 is 403 pixels
    // wide.
    QVERIFY(grid->isColumnHidden(0));
    QVERIFY(grid->isColumnHidden(8));
    const QList<int> widths{82, 403, 30, 49, 48, 42, 50};
    for (int column = 1; column <= 7; ++column) {
        QVERIFY(!grid->isColumnHidden(column));
        QCOMPARE(grid->columnWidth(column), widths.at(column - 1));
    }
    QVERIFY(grid->verticalHeader()->isHidden());
    QCOMPARE(grid->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);

    // The order grid holds the titles only.
    const TextGrid& order = form->orderGrid().grid();
    // Row 0 of the order grid is its title row, so an empty order has a row count of 1 and one
    // with a single line has 2. Cells are addressed column first, then row.
    QCOMPARE(order.rowCount(), 1);
    QCOMPARE(order.columnCount(), 6);
    const QStringList titles{QStringLiteral("Штрих-Код"), QStringLiteral("Наименование"),
                             QStringLiteral("Ед"),        QStringLiteral("Кол-во"),
                             QStringLiteral("Цена"),      QStringLiteral("Сумма")};
    for (int column = 0; column < 6; ++column)
        QCOMPARE(order.cell(column, 0), titles.at(column));
}

// The stamp is written although the table is missing, to show that the label then says the price
// list is not updated instead of showing the saved date and time.
void StartupTest::priceTableMissing()
{
    Installation installation;
    installation.writeProfile();
    installation.writeStamp(QStringLiteral("20.12.2024"), QStringLiteral("17:45:02"));

    auto form = start(installation);

    QCOMPARE(m_messages.size(), 1);
    QCOMPARE(m_messages.at(0).text, kMissingTableMessage);
    // The flag was sampled inside the interceptor. It would be true if the constructor put a
    // window on screen before telling the user about the missing table.
    QVERIFY2(!m_messages.at(0).anyWindowVisible, "the message must come before the window");
    QCOMPARE(control<QLabel>(*form, "Label7")->text(), QStringLiteral("не обновлен"));
    // Searching and ordering need a catalogue, so these controls are off. Those in the next loop
    // must keep working, since the user has to be able to leave the program or get a price list.
    for (const char* name : {"CheckBox1", "Edit1", "DBGrid1", "StringGrid1", "BitBtn2"})
        QVERIFY2(!control<QWidget>(*form, name)->isEnabled(), name);
    for (const char* name : {"CheckBox2", "Button1", "BitBtn6", "BitBtn9", "BitBtnExit"})
        QVERIFY2(control<QWidget>(*form, name)->isEnabled(), name);
    for (const char* name : {"BitBtn1", "BitBtn4"})
        QVERIFY2(!control<QWidget>(*form, name)->isHidden(), name);
    for (const char* name : {"ListBox1", "cbegg"})
        QVERIFY2(control<QWidget>(*form, name)->isHidden(), name);
    // No query is open: the grid shows only its title row.
    QCOMPARE(control<QTableView>(*form, "DBGrid1")->model()->rowCount(), 0);
    QVERIFY(!form->query().isOpen());
}

// Only the exact text "1" chooses pricereg. The row "01" shows that the flag is compared as text
// and not as a number, and an empty flag falls back to price like the other values.
void StartupTest::flagChoosesPriceTable_data()
{
    QTest::addColumn<QString>("flag");
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("rows");
    QTest::newRow("1") << QStringLiteral("1") << QStringLiteral("pricereg") << 11;
    QTest::newRow("0") << QStringLiteral("0") << QStringLiteral("price") << 7;
    QTest::newRow("2") << QStringLiteral("2") << QStringLiteral("price") << 7;
    QTest::newRow("000000") << QStringLiteral("000000") << QStringLiteral("price") << 7;
    QTest::newRow("empty") << QString() << QStringLiteral("price") << 7;
    QTest::newRow("01") << QStringLiteral("01") << QStringLiteral("price") << 7;
}

void StartupTest::flagChoosesPriceTable()
{
    QFETCH(QString, flag);
    QFETCH(QString, table);
    QFETCH(int, rows);
    Installation installation;
    installation.writeProfile(QStringLiteral("Price01"), flag);
    // Both tables exist in each case, with 7 and 11 rows, so a wrong choice shows up as a wrong
    // row count and not as a missing table.
    installation.writeTable(QStringLiteral("price"), 7);
    installation.writeTable(QStringLiteral("pricereg"), 11);

    auto form = start(installation);

    QCOMPARE(form->state().priceTableName, table);
    QCOMPARE(control<QTableView>(*form, "DBGrid1")->model()->rowCount(), rows);
}

void StartupTest::savedOrderRestored_data()
{
    QTest::addColumn<bool>("tablePresent");
    QTest::addColumn<QString>("savedTotal"); // empty: no SumCol in the profile
    QTest::addColumn<QString>("shownTotal");
    // The total is shown as saved, not recomputed from the lines.
    QTest::newRow("table, SumCol") << true << QStringLiteral("999,5") << QStringLiteral("999,5");
    QTest::newRow("table, no SumCol") << true << QString() << QStringLiteral("0");
    QTest::newRow("no table, SumCol") << false << QStringLiteral("301") << QStringLiteral("301");
}

// The order comes back independently of the price table: without one the catalogue grid is
// disabled while the order grid is enabled and filled.
void StartupTest::savedOrderRestored()
{
    QFETCH(bool, tablePresent);
    QFETCH(QString, savedTotal);
    QFETCH(QString, shownTotal);
    Installation installation;
    installation.writeProfile();
    if (tablePresent)
        installation.writeTable(QStringLiteral("price"), 5);
    if (!savedTotal.isEmpty())
        installation.writeSavedTotal(savedTotal);
    installation.writeSavedOrder(savedOrderWithOneLine());

    auto form = start(installation);

    QCOMPARE(control<QLabel>(*form, "Label1")->text(), shownTotal);
    QCOMPARE(form->state().orderTotal, shownTotal);
    QVERIFY(control<QWidget>(*form, "StringGrid1")->isEnabled());
    QCOMPARE(control<QWidget>(*form, "DBGrid1")->isEnabled(), tablePresent);
    const TextGrid& order = form->orderGrid().grid();
    QCOMPARE(order.rowCount(), 2);
    // The title row is row 0, so the saved line is row 1. Its sum is 2 × 150,5 = 301.
    const QStringList line{QStringLiteral("2612"),  QStringLiteral("Бумага А4"),
                           QStringLiteral("пач"),   QStringLiteral("2"),
                           QStringLiteral("150,5"), QStringLiteral("301")};
    for (int column = 0; column < 6; ++column)
        QCOMPARE(order.cell(column, 1), line.at(column));
    // The view's model counts the title row as well, so model row 1 is the same line as row 1 of
    // the TextGrid.
    QCOMPARE(control<QTableView>(*form, "StringGrid1")->model()->index(1, 1).data().toString(),
             QStringLiteral("Бумага А4"));
}

// The grid's selected row is the query's current row, whichever moves, and after every
// (re)open the first row is current in both.
void StartupTest::gridRowIsQueryRow()
{
    Installation installation;
    installation.writeProfile();
    installation.writeTable(QStringLiteral("price"), 25);
    auto form = start(installation);
    auto* grid = control<QTableView>(*form, "DBGrid1");
    CatalogueQuery& query = form->query();
    // Column 1 shows the field TovarSCod, so the text in the grid can be compared with the query's
    // current record. That catches a row number that agrees while the data behind it does not.
    const auto codeShownAt = [grid](int row) {
        return grid->model()->index(row, 1).data().toString();
    };
    QCOMPARE(grid->currentIndex().row(), 0);
    QCOMPARE(query.currentRow(), 0);

    // The move starts in the grid here and in the query below, to cover both directions. Column 2
    // is arbitrary: the whole row must end up selected.
    grid->setCurrentIndex(grid->model()->index(5, 2));
    QCOMPARE(query.currentRow(), 5);
    QCOMPARE(query.fieldText(QStringLiteral("TovarSCod")), codeShownAt(5));
    QVERIFY(grid->selectionModel()->isRowSelected(5, {}));

    query.next();
    QCOMPARE(grid->currentIndex().row(), 6);
    QVERIFY(grid->selectionModel()->isRowSelected(6, {}));

    // Both sides stand on row 6 at this point, so finding 0 afterwards proves that reopening
    // resets them.
    form->openFullCatalogue();
    QCOMPARE(query.currentRow(), 0);
    QCOMPARE(grid->currentIndex().row(), 0);
    QCOMPARE(query.fieldText(QStringLiteral("TovarSCod")), codeShownAt(0));
}

void StartupTest::damagedSavedOrderIsReported()
{
    Installation installation;
    installation.writeProfile();
    installation.writeTable(QStringLiteral("price"), 5);
    // A saved total is present on purpose: once the order is given up, the label must fall back to
    // 0 and not show 301 over an empty order.
    installation.writeSavedTotal(QStringLiteral("301"));
    // The first line must give the column count. "шесть" has no leading digits and is refused,
    // whereas "  6 столбцов" in savedOrderFileVariants_data() is accepted.
    installation.writeSavedOrder({QStringLiteral("шесть"), QStringLiteral("2")});

    auto form = start(installation);

    QCOMPARE(m_messages.size(), 1);
    const QString& message = m_messages.at(0).text;
    QVERIFY2(message.contains(QStringLiteral("«шесть» не является целым числом")),
             qPrintable(message));
    // The damaged file is kept aside under the name the message gives; the order starts
    // empty, its total with it, and the grid keeps its titles, disabled.
    const QStringList aside =
        QDir(installation.dataDir()).entryList({QStringLiteral("temp.zak.damaged-*")});
    QCOMPARE(aside.size(), 1);
    QVERIFY2(message.contains(aside.at(0)), qPrintable(message));
    QVERIFY(!QFile::exists(installation.dataDir() + QStringLiteral("temp.zak")));
    // The lines are read back to show that the file was moved aside with its contents, so the
    // user's data is not lost.
    QCOMPARE(readLinesCp1251(installation.dataDir() + aside.at(0)),
             (QStringList{QStringLiteral("шесть"), QStringLiteral("2")}));
    QCOMPARE(control<QLabel>(*form, "Label1")->text(), QStringLiteral("0"));
    QCOMPARE(form->state().orderTotal, QStringLiteral("0"));
    QVERIFY(!control<QWidget>(*form, "StringGrid1")->isEnabled());
    QCOMPARE(form->orderGrid().grid().rowCount(), 1);
    QCOMPARE(form->orderGrid().grid().cell(1, 0), QStringLiteral("Наименование"));
}

void StartupTest::savedOrderFileVariants_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("name"); // cell (1, 1)
    QTest::addColumn<QString>("sum");  // cell (5, 1)
    const QStringList full = savedOrderWithOneLine();
    QTest::newRow("as saved") << full << 2 << QStringLiteral("Бумага А4") << QStringLiteral("301");
    // Five lines are the two counts and three cell texts. The row still exists, because the row
    // count comes from the file; cells the file does not reach stay empty.
    QTest::newRow("cut short") << full.mid(0, 5) << 2 << QString() << QString();
    QTest::newRow("extra lines") << (full + QStringList{QStringLiteral("лишнее")}) << 2
                                 << QStringLiteral("Бумага А4") << QStringLiteral("301");
    // The leading blanks, the text after the number and the empty line before the row count are
    // all skipped: the result is still 6 columns and 2 rows.
    QStringList padded = full;
    padded[0] = QStringLiteral("  6 столбцов");
    padded.insert(1, QString());
    QTest::newRow("blanks before counts, text after")
        << padded << 2 << QStringLiteral("Бумага А4") << QStringLiteral("301");
    // A row count of 0 is raised to 1, since the title row is always there. The test then reads
    // row 1, which lies beyond the grid, and expects empty texts.
    QStringList noRows = full.mid(0, 2);
    noRows[1] = QStringLiteral("0");
    QTest::newRow("row count 0 counts as 1") << noRows << 1 << QString() << QString();
}

// Whatever the file holds within these variants, the restore fills what it can without a
// message and enables the order grid.
void StartupTest::savedOrderFileVariants()
{
    QFETCH(QStringList, lines);
    QFETCH(int, rows);
    QFETCH(QString, name);
    QFETCH(QString, sum);
    Installation installation;
    installation.writeProfile();
    installation.writeSavedOrder(lines);

    auto form = start(installation);

    QCOMPARE(m_messages.size(), 1); // the missing price table only
    QCOMPARE(m_messages.at(0).text, kMissingTableMessage);
    QVERIFY(control<QWidget>(*form, "StringGrid1")->isEnabled());
    const TextGrid& order = form->orderGrid().grid();
    QCOMPARE(order.columnCount(), 6);
    QCOMPARE(order.rowCount(), rows);
    QCOMPARE(order.cell(1, 1), name);
    QCOMPARE(order.cell(5, 1), sum);
}

// 0 is a valid setting and must not be mistaken for a missing one. Text that is not a whole number
// falls back to 90 with a warning, while a missing file gives 90 silently.
void StartupTest::minusdate_data()
{
    QTest::addColumn<QString>("stored"); // empty: no settings.ini
    QTest::addColumn<int>("days");
    QTest::addColumn<bool>("warned");
    QTest::newRow("no settings.ini") << QString() << 90 << false;
    QTest::newRow("30") << QStringLiteral("30") << 30 << false;
    QTest::newRow("0") << QStringLiteral("0") << 0 << false;
    QTest::newRow("not a number") << QStringLiteral("девяносто") << 90 << true;
    QTest::newRow("decimal") << QStringLiteral("12,5") << 90 << true;
}

void StartupTest::minusdate()
{
    QFETCH(QString, stored);
    QFETCH(int, days);
    QFETCH(bool, warned);
    Installation installation;
    installation.writeProfile();
    installation.writeTable(QStringLiteral("price"), 5);
    installation.writeSavedOrder(savedOrderWithOneLine());
    if (!stored.isEmpty())
        installation.writeMinusdate(stored);

    auto form = start(installation);

    QCOMPARE(form->state().highlightDays, days);
    QCOMPARE(m_messages.size(), warned ? 1 : 0);
    // The warning must name both the key and the stored text, so that the user can find the entry
    // to correct.
    if (warned)
        QVERIFY2(m_messages.at(0).text.contains(QStringLiteral("minusdate")) &&
                     m_messages.at(0).text.contains(stored),
                 qPrintable(m_messages.at(0).text));
    // Start-up went on to the end: catalogue open, order restored.
    QCOMPARE(control<QTableView>(*form, "DBGrid1")->model()->rowCount(), 5);
    QVERIFY(control<QWidget>(*form, "StringGrid1")->isEnabled());
}

// The table is there but lacks the profile's price field. The catalogue then stays empty although
// the table has 5 rows, and start-up still goes on to restore the order and its total.
void StartupTest::unknownPriceColumnIsReported()
{
    Installation installation;
    installation.writeProfile(QStringLiteral("Price99"));
    installation.writeTable(QStringLiteral("price"), 5);
    installation.writeSavedTotal(QStringLiteral("301"));
    installation.writeSavedOrder(savedOrderWithOneLine());

    auto form = start(installation);

    QCOMPARE(m_messages.size(), 1);
    QVERIFY2(m_messages.at(0).text.contains(QStringLiteral("Price99")),
             qPrintable(m_messages.at(0).text));
    auto* grid = control<QTableView>(*form, "DBGrid1");
    QVERIFY(grid->model());
    QCOMPARE(grid->model()->rowCount(), 0);
    QCOMPARE(control<QLabel>(*form, "Label1")->text(), QStringLiteral("301"));
    QVERIFY(control<QWidget>(*form, "StringGrid1")->isEnabled());
    QCOMPARE(form->orderGrid().grid().rowCount(), 2);
}

void StartupTest::badProfileIsNamed_data()
{
    // The marker keeps a missing file apart from an empty one: an empty QByteArray already stands
    // for a key.sir of zero bytes. The %1 in the expected text is replaced by the full path of the
    // file.
    QTest::addColumn<QByteArray>("profile"); // "<none>": no key.sir
    QTest::addColumn<QString>("told");
    QTest::newRow("missing") << QByteArray("<none>")
                             << QStringLiteral("Не найден профиль клиента key.sir (%1).");
    QTest::newRow("empty") << QByteArray() << QStringLiteral("Профиль клиента key.sir (%1) пуст.");
    QTest::newRow("no price column")
        << QByteArray("[Options]\r\nOrg=A\r\nRegion=B\r\nFlag=0\r\nemail=c@d.example\r\n")
        << QStringLiteral("В профиле клиента key.sir (%1) в разделе [Options] нет ключа Col");
}

// The user is told what is wrong with key.sir, once, and not as a field the table lacks; the
// saved order comes back and key.sir is not written.
void StartupTest::badProfileIsNamed()
{
    QFETCH(QByteArray, profile);
    QFETCH(QString, told);
    Installation installation;
    const QString file = installation.file(QStringLiteral("key.sir"));
    if (profile != "<none>")
        test::writeBytes(file, profile);
    installation.writeTable(QStringLiteral("price"), 5);
    installation.writeSavedOrder(savedOrderWithOneLine());

    auto form = start(installation);

    QCOMPARE(m_messages.size(), 1);
    // Only the beginning is compared, so the message may go on after it.
    QVERIFY2(m_messages.at(0).text.startsWith(told.arg(file)), qPrintable(m_messages.at(0).text));
    QCOMPARE(form->orderGrid().grid().rowCount(), 2);
    // Start-up must neither create a missing key.sir nor change a bad one; an existing file is
    // compared byte for byte.
    QCOMPARE(QFile::exists(file), profile != "<none>");
    if (profile != "<none>")
        QCOMPARE(test::readBytes(file), profile);
}

void StartupTest::designedClientAreaAndAnchors()
{
    Installation installation;
    installation.writeProfile();
    installation.writeTable(QStringLiteral("price"), 5);
    auto form = start(installation);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));

    QCOMPARE(control<QWidget>(*form, "TabSheet1")->size(), QSize(1003, 637));
    struct Designed
    {
        const char* name;
        QRect rect;
    };
    // Positions are relative to each control's parent, given as x, y, width, height. The bottom
    // box ends at 364 + 273 = 637, the height of the tab sheet.
    const QList<Designed> designed{
        {"GroupBox1", {0, 0, 241, 637}},     {"GroupBox2", {248, 0, 753, 41}},
        {"GroupBox3", {248, 40, 755, 289}},  {"GroupBox4", {248, 328, 755, 33}},
        {"GroupBox5", {248, 364, 755, 273}}, {"Image1", {43, 24, 153, 121}},
        {"CheckBox1", {8, 565, 209, 25}},    {"BitBtnExit", {7, 594, 122, 41}},
        {"Edit1", {8, 14, 737, 19}},         {"DBGrid1", {10, 16, 737, 265}},
        {"cbegg", {602, 9, 145, 21}},        {"StringGrid1", {10, 15, 735, 202}},
        {"BitBtn2", {576, 224, 171, 41}},    {"RichEdit1", {16, 48, 969, 569}},
    };
    for (const Designed& item : designed)
        QCOMPARE(control<QWidget>(*form, item.name)->geometry(), item.rect);

    // 100 px wider and 50 px higher: anchored edges keep their distance to the parent's.
    form->resize(form->size() + QSize(100, 50));
    // The new size reaches the tab sheet through the event loop, so the check is retried. The
    // geometries below are read only once it has arrived.
    QTRY_COMPARE(control<QWidget>(*form, "TabSheet1")->size(), QSize(1103, 687));
    // GroupBox3 takes up the extra height, 289 + 50 = 339, which moves GroupBox4 from 328 to 378
    // and GroupBox5 from 364 to 414 at unchanged heights. Controls tied to the right edge move
    // instead of growing: cbegg goes from 602 to 702.
    const QList<Designed> moved{
        {"GroupBox1", {0, 0, 241, 687}},     {"GroupBox2", {248, 0, 853, 41}},
        {"GroupBox3", {248, 40, 855, 339}},  {"GroupBox4", {248, 378, 855, 33}},
        {"GroupBox5", {248, 414, 855, 273}}, {"Image1", {43, 24, 153, 121}},
        {"CheckBox1", {8, 615, 209, 25}},    {"BitBtnExit", {7, 644, 122, 41}},
        {"Edit1", {8, 14, 837, 19}},         {"DBGrid1", {10, 16, 837, 315}},
        {"cbegg", {702, 9, 145, 21}},        {"StringGrid1", {10, 15, 835, 202}},
        {"BitBtn2", {676, 224, 171, 41}},    {"Label2", {8, 233, 152, 29}},
    };
    for (const Designed& item : moved)
        QCOMPARE(control<QWidget>(*form, item.name)->geometry(), item.rect);
}

void StartupTest::captionsAreNotClipped()
{
    Installation installation;
    installation.writeProfile();
    installation.writeTable(QStringLiteral("price"), 5);
    auto form = start(installation);
    form->show();
    // Caption fit is judged on the shown window, where the widgets have their real sizes and
    // fonts.
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));

    test::verifyCaptionsNotClipped(*form);
}

void StartupTest::menuOpensDialogsModally_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("dialog");
    QTest::newRow("settings") << QStringLiteral("N6") << QStringLiteral("FormSettings");
    QTest::newRow("about") << QStringLiteral("N4") << QStringLiteral("FmAbout1");
    QTest::newRow("legend") << QStringLiteral("Button1") << QStringLiteral("fmlegend");
}

void StartupTest::menuOpensDialogsModally()
{
    QFETCH(QString, action);
    QFETCH(QString, dialog);
    Installation installation;
    installation.writeProfile();
    installation.writeTable(QStringLiteral("price"), 5);
    auto form = start(installation);
    // The key file lies in the throwaway folder, so the test does not touch a key store of the
    // user.
    SecretProtector secrets(makeFileKeyStore(installation.file(QStringLiteral("secret.key"))));
    ProgramDialogs dialogs(form->state(), secrets);
    form->setWindows(dialogs.windows());
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));

    QString shown;
    // Must be queued before the command is triggered: a modal dialog runs its own event loop and
    // the trigger returns only when it closes. The timer fires inside that loop, notes the
    // dialog's name and rejects it. If no modal dialog opens, the name stays empty and the
    // comparison fails.
    QTimer::singleShot(0, this, [&shown] {
        if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            shown = modal->objectName();
            modal->reject();
        }
    });
    // The command may be a menu action or a button. The action is looked up with a plain
    // findChild, which may return null, because control() would end the run.
    if (auto* menuItem = form->findChild<QAction*>(action))
        menuItem->trigger();
    else
        control<QPushButton>(*form, qPrintable(action))->click();
    QCOMPARE(shown, dialog);
}

void StartupTest::websiteCommands_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("address");
    QTest::newRow("Перейти на сайт")
        << QStringLiteral("BitBtn4") << QStringLiteral("https://kvord.example");
    QTest::newRow("Загрузить актуальное обновление")
        << QStringLiteral("N11") << QStringLiteral("https://kvord.example/?page=order");
}

void StartupTest::websiteCommands()
{
    QFETCH(QString, command);
    QFETCH(QString, address);
    Installation installation;
    installation.writeProfile();
    installation.writeTable(QStringLiteral("price"), 5);
    // The address comes from kvaltor.ini. The button opens it as it stands, the menu command with
    // the order page's query added.
    ini::writeValue(installation.file(QStringLiteral("kvaltor.ini")),
                    QStringLiteral("Installation"), QStringLiteral("WebSite"),
                    QStringLiteral("https://kvord.example"));
    auto form = start(installation);
    QList<QUrl> opened;
    // Collects the addresses instead of starting a browser.
    setBrowserInterceptor([&opened](const QUrl& url) { opened.append(url); });
    if (auto* menuItem = form->findChild<QAction*>(command))
        menuItem->trigger();
    else
        control<QPushButton>(*form, qPrintable(command))->click();
    // Removed before the checks: the interceptor refers to a local list, and a failing check
    // returns from the test at once.
    setBrowserInterceptor({});
    QCOMPARE(opened, QList<QUrl>{QUrl(address)});
    QVERIFY(m_messages.isEmpty());
}

void StartupTest::newsViewLoadsNothing()
{
    Installation installation;
    installation.writeProfile();
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString picturePath = installation.file(QStringLiteral("local.png"));
    // The picture is real and readable, so getting nothing back below means that the view refused
    // to load it, not that the file was missing.
    QVERIFY(picture.save(picturePath));
    auto form = start(installation);
    auto* news = control<QTextBrowser>(*form, "RichEdit1");
    QVERIFY(news->isReadOnly());

    const QUrl local = QUrl::fromLocalFile(picturePath);
    news->setHtml(QStringLiteral("<p>Новости</p><img src=\"%1\">").arg(local.toString()));
    // Asks the document directly, the way it fetches an image for display. The result may be a
    // decoded image or raw bytes, so both are checked to be empty.
    const QVariant loaded = news->document()->resource(QTextDocument::ImageResource, local);
    QVERIFY(loaded.value<QImage>().isNull());
    QVERIFY(loaded.toByteArray().isEmpty());
}

void StartupTest::exitCommandsCloseWindow_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("button") << QStringLiteral("BitBtnExit");
    QTest::newRow("menu") << QStringLiteral("N2");
    QTest::newRow("close box") << QString();
}

void StartupTest::exitCommandsCloseWindow()
{
    QFETCH(QString, command);
    Installation installation;
    installation.writeProfile();
    installation.writeTable(QStringLiteral("price"), 5);
    auto form = start(installation);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));

    // The three ways out are a real click, a menu action and a close of the native window. The
    // last needs windowHandle(), which exists once the window has been shown.
    if (command == QLatin1String("BitBtnExit"))
        QTest::mouseClick(control<QPushButton>(*form, "BitBtnExit"), Qt::LeftButton);
    else if (command == QLatin1String("N2"))
        form->findChild<QAction*>(QStringLiteral("N2"))->trigger();
    else
        form->windowHandle()->close(); // what the window manager's close box does
    QVERIFY(!form->isVisible());
    QVERIFY(m_messages.isEmpty()); // no question on the way out
}

// Runs the event loop as the program does: closing the main window ends it, although the
// seven dialogs exist (hidden) all the while.
void StartupTest::closingMainWindowEndsProgram()
{
    Installation installation;
    installation.writeProfile();
    installation.writeTable(QStringLiteral("price"), 5);
    auto form = start(installation);
    SecretProtector secrets(makeFileKeyStore(installation.file(QStringLiteral("secret.key"))));
    ProgramDialogs dialogs(form->state(), secrets);
    form->setWindows(dialogs.windows());
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));

    // Show a dialog once first: one that was shown before must not keep the program alive.
    QTimer::singleShot(0, this, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    form->findChild<QAction*>(QStringLiteral("N4"))->trigger();

    // Queued now but run by exec() below, so the exit button is clicked while the program's own
    // event loop is running.
    QTimer::singleShot(0, form.get(), [&form] {
        QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("BitBtnExit")),
                          Qt::LeftButton);
    });
    // If the loop does not end on its own, this ends it after 10 seconds with code 99, so a
    // program that stays alive fails the comparison with 0 instead of hanging the run.
    QTimer failsafe;
    failsafe.setSingleShot(true);
    connect(&failsafe, &QTimer::timeout, qApp, [] { QCoreApplication::exit(99); });
    failsafe.start(10000);
    QCOMPARE(QApplication::exec(), 0);
}

void StartupTest::fileSizeLimitIsNotFatal()
{
    // The real program starts on a save that a crash cut short, whose order is larger than the
    // user may write (ulimit -f). Completing it fails; the program must say so and go on, not
    // be killed by SIGXFSZ, and the journal, the old order and the price table stay for the
    // next start.
    test::ProgramFolder installation;
    test::layOutOneLineInstallation(installation.path(), test::oneGoodsPriceTable(),
                                    QStringLiteral("ООО «Ромашка»"));
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QString total = test::generatedTotal(300);
    // The order is saved normally in a second folder to get its exact file contents. The journal
    // is then put together from those bytes followed by the SumCol line, as an interrupted save
    // would leave it.
    saveOrder(scratch.path() + QLatin1Char('/'), test::generatedOrder(300), total);
    const QByteArray journal = test::readBytes(scratch.filePath(QLatin1String(kSavedOrderFile))) +
                               joinLinesCp1251({QStringLiteral("SumCol=") + total});
    constexpr rlim_t kLimit = 4096;
    // Guards the test itself: with a journal of 4096 bytes or less the write could succeed, and
    // the test would prove nothing.
    QVERIFY(journal.size() > qsizetype(kLimit));
    test::writeBytes(installation.file(QLatin1String(kSavedOrderJournal)), journal);
    const QStringList kept{QLatin1String(kSavedOrderFile), QLatin1String(kSavedOrderJournal),
                           QStringLiteral("price.dbf")};
    QMap<QString, QByteArray> before;
    for (const QString& name : kept)
        before.insert(name, test::readBytes(installation.file(name)));

    const auto program = installation.start({}, [] {
        // Soft and hard limit are the same, so the started program cannot raise its own. The limit
        // belongs in the function handed to start(); set directly in the test it would also cap
        // the files written here.
        const rlimit limit{kLimit, kLimit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    // It answers a second start only from its event loop: past the failed write, alive.
    const bool answers = test::programAnswers(installation.path(), *program);
    // Does not wait; it lets QProcess notice an exit that has already happened, so that the status
    // and code in the failure text are current.
    program->waitForFinished(0);
    QVERIFY2(answers, qPrintable(QStringLiteral("the program ended: %1, status %2")
                                     .arg(program->exitStatus() == QProcess::CrashExit
                                              ? QStringLiteral("killed")
                                              : QStringLiteral("exit"))
                                     .arg(program->exitCode())));
    // Compared byte for byte: a failed completion must leave the journal usable for the next try
    // and must not leave a half-written order in place of the old one.
    for (const QString& name : kept)
        QVERIFY2(test::readBytes(installation.file(name)) == before.value(name), qPrintable(name));
    test::killProgram(*program);
}

QTEST_MAIN(StartupTest)
#include "tst_startup.moc"
