// The catalogue through the real main window on price tables written by python3-dbf: what
// the grid shows after each filter control, the category list, the price tiers, the red
// marking of new goods, the status bar, the clipboard copies and the administrator sequence.
#include "catalogue/CatalogueQuery.h"
#include "config/IniFile.h"
#include "config/ProtectedValue.h"
#include "forms/MainWindow.h"
#include "forms/MessageBox.h"
#include "forms/ProgramDialogs.h"
#include "forms/support/MessageRecorder.h"
#include "support/PriceTableWriter.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace kv;

namespace {

// The goods of the fixture, told apart by the last three digits of their code.
const QStringList kAllGoods = {"011", "028", "035", "042", "059", "073", "080"};
const QStringList kFixtureCategories = {
    "Бытовая химия", "Бытовая химия и косметика", "", "Косметика", "Электротовары",
    "бытовая химия"};

template <typename Widget> Widget* control(QWidget& form, const char* name)
{
    auto* found = form.findChild<Widget*>(QLatin1String(name));
    if (!found)
        qFatal("no control %s", name);
    return found;
}

QStringList shownCodes(TForm1& form)
{
    const QAbstractItemModel* grid = form.DBGrid1->model();
    QStringList codes;
    for (int row = 0; row < grid->rowCount(); ++row)
        codes << grid->index(row, 1).data().toString().right(3);
    return codes;
}

QStringList categoryEntries(TForm1& form)
{
    QStringList entries;
    for (int row = 0; row < form.ListBox1->count(); ++row)
        entries << form.ListBox1->item(row)->text();
    return entries;
}

// Types a text key by key, Cyrillic letters included (QTest::keyClicks takes Latin-1 only).
void typeText(QWidget* widget, const QString& text)
{
    for (const QChar character : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(character),
                            Qt::NoModifier);
}

QPoint cellCentre(QTableView& grid, int row, int column)
{
    return grid.visualRect(grid.model()->index(row, column)).center();
}

// Red text pixels in the band of one grid row.
bool rowHasRedText(QTableView& grid, int row)
{
    const QImage image = grid.viewport()->grab().toImage();
    const QRect band = grid.visualRect(grid.model()->index(row, 2));
    for (int y = band.top(); y <= band.bottom(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.red() > 180 && pixel.green() < 80 && pixel.blue() < 80)
                return true;
        }
    return false;
}

} // namespace

class CatalogueViewTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void search_data();
    void search();
    void searchKeepsCategoryAndStock();
    void categories();
    void categoriesOffShowEverything();
    void emptyTableCategories();
    void inStockWithoutTableIsReported();
    void priceTiers();
    void newGoodsInRed();
    void savedPeriodShowsAtOnce();
    void statusBar();
    void copies_data();
    void copies();
    void copyOfChangedTableCopiesNothing_data();
    void copyOfChangedTableCopiesNothing();
    void copyWithoutGoodsShownCopiesNothing();
    void adminSequence_data();
    void adminSequence();
    void titlesStayWhenQueryFails_data();
    void titlesStayWhenQueryFails();

private:
    std::unique_ptr<TForm1> start(const QString& table = QStringLiteral("price_cp1251.dbf"));
    std::unique_ptr<TForm1> startWith(const QJsonArray& goods);

    std::unique_ptr<QTemporaryDir> m_folder;
    QStringList m_messages;
};

void CatalogueViewTest::init()
{
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    const QString profile = m_folder->filePath(QStringLiteral("key.sir"));
    ini::writeValue(profile, QStringLiteral("Options"), QStringLiteral("Org"),
                    QStringLiteral("ООО «Ромашка»"));
    ini::writeValue(profile, QStringLiteral("Options"), QStringLiteral("Col"),
                    QStringLiteral("Price03"));
    ini::writeValue(profile, QStringLiteral("Options"), QStringLiteral("Flag"),
                    QStringLiteral("0"));
    m_messages.clear();
    test::recordMessages(m_messages);
}

void CatalogueViewTest::cleanup()
{
    setMessageInterceptor({});
}

std::unique_ptr<TForm1> CatalogueViewTest::start(const QString& table)
{
    if (!table.isEmpty())
        QFile::copy(QStringLiteral(KVALTOR_FIXTURES "/dbf/") + table,
                    m_folder->filePath(QStringLiteral("price.dbf")));
    auto form = std::make_unique<TForm1>(m_folder->path() + QLatin1Char('/'));
    form->show();
    return form;
}

std::unique_ptr<TForm1> CatalogueViewTest::startWith(const QJsonArray& goods)
{
    if (!test::writePriceTable(m_folder->filePath(QStringLiteral("price.dbf")), goods))
        return nullptr;
    return start(QString());
}

void CatalogueViewTest::search_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("codes");

    QTest::newRow("apostrophe") << "'Ёлочка'" << QStringList{"028"};
    QTest::newRow("per cent") << "10%" << QStringList{"035"};
    QTest::newRow("underscore is no wildcard") << "_" << QStringList{"059"};
    QTest::newRow("е finds ё") << "елоч" << QStringList{"028", "073"};
    QTest::newRow("ё finds е") << "ЁЛ" << QStringList{"028", "035", "059", "073"};
    QTest::newRow("letter case") << "SHAMPOO" << QStringList{"042", "080"};
    QTest::newRow("blank kept") << " shampoo" << QStringList{};
    QTest::newRow("nothing") << "ящик" << QStringList{};
}

void CatalogueViewTest::search()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, codes);
    const auto form = start();
    QCOMPARE(shownCodes(*form), kAllGoods);

    typeText(form->Edit1, typed);
    QCOMPARE(shownCodes(*form), codes);
    QCOMPARE(form->query().currentRow(), 0);
    QCOMPARE(form->query().statement().nameContains, std::optional<QString>(typed));
    // Deleting the text character by character ends with every name matching.
    for (qsizetype left = typed.size(); left > 0; --left)
        QTest::keyClick(form->Edit1, Qt::Key_Backspace);
    QCOMPARE(form->Edit1->text(), QString());
    QCOMPARE(shownCodes(*form), kAllGoods);
    QVERIFY(m_messages.isEmpty());
}

void CatalogueViewTest::searchKeepsCategoryAndStock()
{
    const auto form = start();
    form->CheckBox2->click();
    QCOMPARE(shownCodes(*form), QStringList({"011", "042", "073", "080"}));
    typeText(form->Edit1, QStringLiteral("ёл"));
    QCOMPARE(shownCodes(*form), QStringList{"073"});

    form->CheckBox1->click();
    QCOMPARE(form->Edit1->text(), QString()); // emptied by the categories
    form->ListBox1->setCurrentRow(kFixtureCategories.indexOf("Косметика"));
    typeText(form->Edit1, QStringLiteral("sham"));
    QCOMPARE(shownCodes(*form), QStringList{"042"});
    form->CheckBox2->click(); // in stock off: the search text goes, the category stays
    QCOMPARE(form->Edit1->text(), QString());
    QCOMPARE(shownCodes(*form), QStringList({"028", "042"}));
}

void CatalogueViewTest::categories()
{
    const auto form = start();
    form->StatusBar1Panel0->setText(QStringLiteral("прежний текст"));
    typeText(form->Edit1, QStringLiteral("ш"));

    form->CheckBox1->click();
    QVERIFY(!form->ListBox1->isHidden());
    QCOMPARE(categoryEntries(*form), kFixtureCategories);
    QCOMPARE(form->ListBox1->currentRow(), 0);
    QCOMPARE(form->Edit1->text(), QString());
    QVERIFY(!form->state().categoryListing);
    // The first entry is shown, contained categories and letter case included; picking it
    // was not the user's, so the status bar keeps its text.
    QCOMPARE(shownCodes(*form), QStringList({"011", "028", "080"}));
    QCOMPARE(form->StatusBar1Panel0->text(), QStringLiteral("прежний текст"));

    form->ListBox1->setCurrentRow(kFixtureCategories.indexOf("Косметика"));
    QCOMPARE(shownCodes(*form), QStringList({"028", "042"}));
    QCOMPARE(form->StatusBar1Panel0->text(), QStringLiteral("Косметика"));

    // Goods without a category give an empty entry, which matches every category.
    form->ListBox1->setCurrentRow(kFixtureCategories.indexOf(""));
    QCOMPARE(shownCodes(*form), kAllGoods);
    QCOMPARE(form->StatusBar1Panel0->text(), QString());

    QTest::keyClick(form->ListBox1, Qt::Key_Down); // the keyboard chooses too
    QCOMPARE(form->StatusBar1Panel0->text(), QStringLiteral("Косметика"));
    form->CheckBox2->click();
    QCOMPARE(shownCodes(*form), QStringList{"042"});
    QVERIFY(m_messages.isEmpty());
}

void CatalogueViewTest::categoriesOffShowEverything()
{
    const auto form = start();
    form->CheckBox1->click();
    form->ListBox1->setCurrentRow(kFixtureCategories.indexOf("Электротовары"));
    form->CheckBox2->click();
    QCOMPARE(shownCodes(*form), QStringList{"073"});

    form->CheckBox1->click();
    QVERIFY(form->ListBox1->isHidden());
    QCOMPARE(form->ListBox1->count(), 0);
    QCOMPARE(shownCodes(*form), kAllGoods); // in stock only is not consulted
    QCOMPARE(form->StatusBar1Panel0->text(), QStringLiteral("Электротовары"));
    // The box is still ticked: the next search applies it again.
    typeText(form->Edit1, QStringLiteral("а"));
    QCOMPARE(shownCodes(*form), QStringList({"011", "073"}));
}

void CatalogueViewTest::emptyTableCategories()
{
    const auto form = startWith(QJsonArray());
    QVERIFY(form);
    form->CheckBox1->click();
    QVERIFY(m_messages.isEmpty());
    QVERIFY(!form->ListBox1->isHidden());
    QCOMPARE(form->ListBox1->count(), 0);
    QVERIFY(!form->state().categoryListing);
    QVERIFY(shownCodes(*form).isEmpty());
    form->CheckBox2->click();
    QVERIFY(m_messages.isEmpty());
}

// The in-stock box stays enabled when no price list was found; using it tells why nothing
// can be shown, and the window carries on.
void CatalogueViewTest::inStockWithoutTableIsReported()
{
    const auto form = start(QString());
    QCOMPARE(m_messages.size(), 1); // "Не найден прайс-лист! …"
    QVERIFY(form->CheckBox2->isEnabled());
    form->CheckBox2->click();
    QCOMPARE(m_messages.size(), 2);
    QVERIFY2(m_messages.last().contains(QStringLiteral("price.dbf")),
             qPrintable(m_messages.last()));
    QVERIFY(!form->query().isOpen());
    form->CheckBox2->click();
    QCOMPARE(m_messages.size(), 3);
}

void CatalogueViewTest::priceTiers()
{
    const auto form = start();
    const int priceColumn = 7;
    QCOMPARE(form->DBGrid1->model()->index(0, priceColumn).data().toString(),
             QStringLiteral("130"));
    form->cbegg->show();
    form->CheckBox1->click();
    form->ListBox1->setCurrentRow(kFixtureCategories.indexOf("Косметика"));
    form->CheckBox2->click();
    typeText(form->Edit1, QStringLiteral("sham"));

    form->cbegg->setCurrentIndex(form->cbegg->findText(QStringLiteral("ОПТ 3")));
    QCOMPARE(form->state().priceColumn, QStringLiteral("Price04"));
    QCOMPARE(form->Edit1->text(), QString());
    QCOMPARE(shownCodes(*form), QStringList{"042"}); // category and stock kept
    QCOMPARE(form->DBGrid1->model()->index(0, priceColumn).data().toString(),
             QStringLiteral("390"));
    QCOMPARE(form->DBGrid1->model()->headerData(priceColumn, Qt::Horizontal).toString(),
             QStringLiteral("Цена"));

    // Typed in lower case the label matches nothing: the tier stays, yet the search box is
    // emptied and the query reopened.
    typeText(form->Edit1, QStringLiteral("zzz"));
    QVERIFY(shownCodes(*form).isEmpty());
    form->cbegg->lineEdit()->selectAll();
    typeText(form->cbegg->lineEdit(), QStringLiteral("опт 1"));
    QCOMPARE(form->state().priceColumn, QStringLiteral("Price04"));
    QCOMPARE(form->Edit1->text(), QString());
    QCOMPARE(shownCodes(*form), QStringList{"042"});

    // Typing the label as written picks it.
    form->cbegg->lineEdit()->selectAll();
    typeText(form->cbegg->lineEdit(), QStringLiteral("РОЗНИЦА"));
    QCOMPARE(form->state().priceColumn, QStringLiteral("Price01"));
    QCOMPARE(form->DBGrid1->model()->index(0, priceColumn).data().toString(),
             QStringLiteral("420"));
    QVERIFY(m_messages.isEmpty());
}

void CatalogueViewTest::newGoodsInRed()
{
    auto goods = [](int row, const QJsonValue& daysAgo) {
        return QJsonObject{{"CreateDate", daysAgo},
                           {"TovarSCod", QStringLiteral("46010000001%1").arg(row)},
                           {"TovarName", QStringLiteral("Товар %1").arg(row)},
                           {"OtdelOst", 1}};
    };
    const auto form =
        startWith({goods(0, 89), goods(1, 90), goods(2, QJsonValue()), goods(3, -1), goods(4, 0)});
    QVERIFY(form);
    QTableView& grid = *form->DBGrid1;
    QCOMPARE(grid.model()->rowCount(), 5);
    QCOMPARE(grid.currentIndex().row(), 0); // the red row is also the selected one

    QCOMPARE(form->state().highlightDays, 90);
    QList<bool> red;
    for (int row = 0; row < 5; ++row)
        red << rowHasRedText(grid, row);
    QCOMPARE(red, QList<bool>({true, false, false, true, true}));

    // Read at every paint: a new period shows at the next repaint.
    form->state().highlightDays = 0;
    red.clear();
    for (int row = 0; row < 5; ++row)
        red << rowHasRedText(grid, row);
    QCOMPARE(red, QList<bool>({false, false, false, true, false}));

    form->state().categoryListing = true;
    QVERIFY(!rowHasRedText(grid, 3));
}

// Switching the marking off in the settings dialog and saving takes effect without a restart.
void CatalogueViewTest::savedPeriodShowsAtOnce()
{
    const auto form = startWith({QJsonObject{
        {"CreateDate", 10}, {"TovarSCod", "4601000000011"}, {"TovarName", "Новинка"}}});
    QVERIFY(form);
    SecretProtector secrets(makeFileKeyStore(m_folder->filePath(QStringLiteral("secret.key"))));
    ProgramDialogs dialogs(form->state(), secrets);
    form->setWindows(dialogs.windows());
    QVERIFY(rowHasRedText(*form->DBGrid1, 0));

    QTimer::singleShot(0, this, [] {
        QWidget* settings = QApplication::activeModalWidget();
        QVERIFY(settings);
        settings->findChild<QCheckBox*>(QStringLiteral("cbminusdateoff1"))->click();
        settings->findChild<QPushButton*>(QStringLiteral("BitBtn2"))->click();
    });
    form->N6->trigger();
    QCOMPARE(form->state().highlightDays, 0);
    QVERIFY(!rowHasRedText(*form->DBGrid1, 0));
}

void CatalogueViewTest::statusBar()
{
    const auto form = start();
    QTableView& grid = *form->DBGrid1;
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cellCentre(grid, 3, 2));
    QCOMPARE(form->StatusBar1Panel1->text(),
             QStringLiteral("4601000000042  Shampoo HEAD and Shoulders"));

    // The key-down shows the row the key leaves, the key-up the row it reaches.
    grid.setFocus();
    QTest::keyPress(&grid, Qt::Key_Down);
    QCOMPARE(form->StatusBar1Panel1->text(),
             QStringLiteral("4601000000042  Shampoo HEAD and Shoulders"));
    QTest::keyRelease(&grid, Qt::Key_Down);
    QCOMPARE(form->StatusBar1Panel1->text(), QStringLiteral("4601000000059  Кабель_USB 1м"));
    // A new query leaves the panel as it was.
    typeText(form->Edit1, QStringLiteral("ёрш"));
    QCOMPARE(form->StatusBar1Panel1->text(), QStringLiteral("4601000000059  Кабель_USB 1м"));
}

void CatalogueViewTest::copies_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("copied");

    QTest::newRow("code") << "N8" << 0 << "4601000000011";
    QTest::newRow("name") << "N9" << 1 << "Мыло ДЕТСКОЕ 'Ёлочка'";
    QTest::newRow("code, name, price")
        << "N7" << 0 << "4601000000011 | Ёршик для унитаза | цена - 130 руб.";
    QTest::newRow("without a price")
        << "N7" << 2 << "4601000000035 | Скидка 10% на ёлки | цена -  руб.";
}

void CatalogueViewTest::copies()
{
    QFETCH(QString, item);
    QFETCH(int, row);
    QFETCH(QString, copied);
    const auto form = start();
    QApplication::clipboard()->clear();

    // The right click makes the row current before the menu acts.
    QTableView& grid = *form->DBGrid1;
    const QPoint clicked = cellCentre(grid, row, 2);
    QTest::mouseClick(grid.viewport(), Qt::RightButton, {}, clicked);
    QContextMenuEvent menuRequest(QContextMenuEvent::Mouse, clicked,
                                  grid.viewport()->mapToGlobal(clicked));
    QApplication::sendEvent(grid.viewport(), &menuRequest);
    QVERIFY(form->PopupMenu1->isVisible());
    QCOMPARE(form->query().currentRow(), row);
    form->PopupMenu1->hide();
    form->findChild<QAction*>(item)->trigger();
    QCOMPARE(QApplication::clipboard()->text(), copied);
}

void CatalogueViewTest::copyOfChangedTableCopiesNothing_data()
{
    QTest::addColumn<QString>("item");
    QTest::newRow("code") << "N8";
    QTest::newRow("name") << "N9";
    QTest::newRow("code, name, price") << "N7";
}

// Another program cuts the price table short while its last row is current: a copy of that
// row would put blanks on the clipboard. The copy takes nothing, and the catalogue shows the
// file as it is now.
void CatalogueViewTest::copyOfChangedTableCopiesNothing()
{
    QFETCH(QString, item);
    const auto form = startWith(
        {QJsonObject{{"TovarSCod", "2612"}, {"TovarName", "Бумага А4"}, {"Price03", 150.5}},
         QJsonObject{{"TovarSCod", "4601"}, {"TovarName", "Ручка синяя"}, {"Price03", 12.25}}});
    QVERIFY(form);
    QTableView& grid = *form->DBGrid1;
    grid.selectionModel()->setCurrentIndex(
        grid.model()->index(1, 2), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QCOMPARE(form->query().currentRow(), 1);
    const QString table = m_folder->filePath(QStringLiteral("price.dbf"));
    QFile file(table);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray header = file.read(12);
    file.close();
    const int headerLength = static_cast<uchar>(header[8]) | (static_cast<uchar>(header[9]) << 8);
    const int recordLength = static_cast<uchar>(header[10]) | (static_cast<uchar>(header[11]) << 8);
    QVERIFY(QFile::resize(table, headerLength + recordLength)); // the first record only
    QApplication::clipboard()->setText(QStringLiteral("before"));

    form->findChild<QAction*>(item)->trigger();

    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
    QCOMPARE(m_messages, QStringList{QStringLiteral("Прайс-лист изменился, пока программа "
                                                    "работала: каталог открыт заново. Выберите "
                                                    "товар ещё раз.")});
    QCOMPARE(grid.model()->rowCount(), 1);
}

// A search that found nothing leaves no row to copy: nothing is copied, and the price list
// is neither opened anew nor said to have changed.
void CatalogueViewTest::copyWithoutGoodsShownCopiesNothing()
{
    const auto form = start();
    typeText(form->Edit1, QStringLiteral("ящик"));
    QCOMPARE(shownCodes(*form), QStringList());
    QApplication::clipboard()->setText(QStringLiteral("before"));
    for (const char* item : {"N8", "N9", "N7"})
        form->findChild<QAction*>(QLatin1String(item))->trigger();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
    QVERIFY(m_messages.isEmpty());
    QCOMPARE(form->Edit1->text(), QStringLiteral("ящик"));
}

void CatalogueViewTest::adminSequence_data()
{
    QTest::addColumn<QString>("letters"); // typed with Ctrl; a '_' releases and presses it
    QTest::addColumn<bool>("administrator");

    QTest::newRow("full") << "VOLTK" << true;
    QTest::newRow("wrong letter") << "VOLXTK" << false;
    QTest::newRow("wrong letter, then all") << "VOLXVOLTK" << true;
    QTest::newRow("Ctrl released") << "VO_LTK" << false;
}

void CatalogueViewTest::adminSequence()
{
    QFETCH(QString, letters);
    QFETCH(bool, administrator);
    const auto form = start();
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    QWidget* focused = form->DBGrid1;
    focused->setFocus();
    // Letters without Ctrl go to the control and count for nothing.
    QTest::keyClicks(focused, "VOLTK");
    QCOMPARE(form->state().adminKeyPosition, 1);

    QTest::keyPress(focused, Qt::Key_Control);
    for (const QChar letter : letters) {
        if (letter == QLatin1Char('_')) {
            QTest::keyRelease(focused, Qt::Key_Control);
            QTest::keyPress(focused, Qt::Key_Control);
            continue;
        }
        // Ctrl stays held: no new press of it between the letters, as QTest would send.
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent key(type, letter.unicode(), Qt::ControlModifier);
            QApplication::sendEvent(focused, &key);
        }
    }
    QTest::keyRelease(focused, Qt::Key_Control);
    QCOMPARE(!form->cbegg->isHidden(), administrator);
    QCOMPARE(form->StaticText1->text(),
             administrator ? QStringLiteral("Администратор") : QStringLiteral("ООО «Ромашка»"));
    if (administrator) {
        QCOMPARE(form->cbegg->currentText(), QStringLiteral("выбрать цену..."));
        QCOMPARE(form->state().priceColumn, QStringLiteral("Price03"));
    }
}

QTEST_MAIN(CatalogueViewTest)
#include "tst_catalogue_view.moc"

void CatalogueViewTest::titlesStayWhenQueryFails_data()
{
    QTest::addColumn<QString>("table"); // the fixture at start, none when empty
    QTest::addColumn<bool>("deleteTable");
    QTest::addColumn<QString>("failing"); // the control whose query fails
    QTest::newRow("no price list, in stock") << QString() << false << QStringLiteral("CheckBox2");
    QTest::newRow("price list deleted, search")
        << QStringLiteral("price_cp1251.dbf") << true << QStringLiteral("Edit1");
    QTest::newRow("price list deleted, categories")
        << QStringLiteral("price_cp1251.dbf") << true << QStringLiteral("CheckBox1");
}

// The grid keeps its title row, at its designed widths, whatever query failed to open.
void CatalogueViewTest::titlesStayWhenQueryFails()
{
    QFETCH(QString, table);
    QFETCH(bool, deleteTable);
    QFETCH(QString, failing);
    const auto form = start(table);
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    if (deleteTable)
        QVERIFY(QFile::remove(m_folder->filePath(QStringLiteral("price.dbf"))));
    const qsizetype messagesBefore = m_messages.size();
    if (failing == QLatin1String("Edit1"))
        typeText(form->Edit1, QStringLiteral("x"));
    else
        control<QAbstractButton>(*form, qPrintable(failing))->click();
    QCOMPARE(m_messages.size(), messagesBefore + 1);
    QVERIFY(!form->query().isOpen());

    const QHeaderView* titles = form->DBGrid1->horizontalHeader();
    QVERIFY(titles->isVisible());
    QVERIFY(titles->height() > 0);
    QStringList shown;
    QList<int> widths;
    for (int column = 0; column < titles->count(); ++column) {
        if (titles->isSectionHidden(column))
            continue;
        shown << titles->model()->headerData(column, Qt::Horizontal).toString();
        widths << titles->sectionSize(column);
    }
    QCOMPARE(shown, QStringList({"Штрих-Код", "Наименование", "Ед", "Остаток", "Транзит", "Резерв",
                                 "Цена"}));
    QCOMPARE(widths, QList<int>({82, 403, 30, 49, 48, 42, 50}));
    QCOMPARE(form->DBGrid1->model()->rowCount(), 0);
}
