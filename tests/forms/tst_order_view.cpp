// The order through the real windows: the quantity and delete dialogs on their own, then the
// main window with its dialogs on a price table written by python3-dbf — a double click on
// the catalogue, the answer in the quantity dialog, the line and the total, and the same order
// again after a restart.
#include "config/IniFile.h"
#include "config/ProtectedValue.h"
#include "forms/MainWindow.h"
#include "forms/MessageBox.h"
#include "forms/ProgramDialogs.h"
#include "forms/QuantitySpinEdit.h"
#include "forms/support/Captions.h"
#include "forms/support/MessageRecorder.h"
#include "forms/support/ModalAnswer.h"
#include "order/OrderGrid.h"
#include "order/SavedOrder.h"
#include "order/TextGridModel.h"
#include "support/PriceTableWriter.h"

#include <QAction>
#include <QApplication>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

using namespace kv;
using test::click;
using test::control;
using test::whenDialogShows;

namespace {

// Finds the field by its object name, so it serves any window that holds one. It returns the text
// and not a number, which keeps "+7" or a lone "-" visible to the tests.
QString fieldText(QWidget& dialog)
{
    return control<QuantitySpinEdit>(dialog, "edcol")->text();
}

// The six cells are code, name, unit, quantity, price and sum. Row 0 of the order grid is the
// heading, so the first goods are at row 1 and an order with two lines has a rowCount() of 3. Note
// that cell() takes the column first.
QStringList orderLine(TForm1& form, int row)
{
    QStringList cells;
    for (int column = 0; column < 6; ++column)
        cells << form.orderGrid().grid().cell(column, row);
    return cells;
}

// A click, then the double-click event itself: QTest::mouseDClick on a view is taken apart
// by the platform's own double-click detection and does not reliably arrive as one.
void doubleClickRow(QTableView& grid, int row)
{
    // The row is the model's. The catalogue counts its goods from 0, while the model of the order
    // grid includes the heading, so the first line there is row 1.
    const QPoint centre = grid.visualRect(grid.model()->index(row, 2)).center();
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, centre);
    // sendEvent() delivers the event directly, so a dialog opened by the double click runs and
    // closes inside this call. Whatever is to answer it has to be armed before doubleClickRow() is
    // called.
    QMouseEvent doubleClick(QEvent::MouseButtonDblClick, centre,
                            grid.viewport()->mapToGlobal(centre), Qt::LeftButton, Qt::LeftButton,
                            {});
    QApplication::sendEvent(grid.viewport(), &doubleClick);
}

} // namespace

// The tests fall into two groups. Up to dialogCaptionsFit() they build the quantity or delete
// dialog directly on m_state and look at what the answer leaves there. The later ones write a
// price table or a saved order into m_folder, open the main window with start() and, where a
// dialog is needed, connect ProgramDialogs to the state of that window; m_state plays no part in
// them.
class OrderViewTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void quantityDialogShowsGoods();
    void quantityField_data();
    void quantityField();
    void quantityCheckedOnAnswer_data();
    void quantityCheckedOnAnswer();
    void quantityAnswers_data();
    void quantityAnswers();
    void deleteDialog_data();
    void deleteDialog();
    void dialogCaptionsFit();

    void addFromCatalogueSurvivesRestart();
    void goodsWithoutPriceFromCatalogue();
    void goodsWithoutPriceNotAnswered_data();
    void goodsWithoutPriceNotAnswered();
    void unreadablePriceFromCatalogue_data();
    void unreadablePriceFromCatalogue();
    void changedPriceTableOffersNoGoods_data();
    void changedPriceTableOffersNoGoods();
    void changeRemoveAndClearInTheWindow();
    void rightClickKeepsSelection();
    void orderGridDisabledWithoutSavedOrder();
    void largeTotalFits();

private:
    // Opens the main window on the current folder. Calling it a second time in a test plays a
    // restart, since the new window knows only what is on disk.
    std::unique_ptr<TForm1> start();
    QString dataDir() const { return m_folder->path() + QLatin1Char('/'); }

    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<SecretProtector> m_secrets;
    // The texts of the message boxes shown so far, in order; emptied by init().
    QStringList m_messages;
    // Used by the tests that build a dialog on its own. It is the channel between caller and
    // dialog: the goods go in, the quantity and confirmFlag come back.
    SharedState m_state;
};

void OrderViewTest::init()
{
    // The expected texts are written with a decimal comma, as in "150,5", so the locale must not
    // depend on the machine.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    m_secrets = std::make_unique<SecretProtector>(
        makeFileKeyStore(m_folder->filePath(QStringLiteral("secret.key"))));
    const QString profile = m_folder->filePath(QStringLiteral("key.sir"));
    // Price03 is the column the tests fill in their price tables, so the profile has to name the
    // same one.
    ini::writeValue(profile, QStringLiteral("Options"), QStringLiteral("Col"),
                    QStringLiteral("Price03"));
    // The fixture object lives through all tests, so what the previous dialog left in the state
    // has to be wiped here.
    m_state = {};
    m_messages.clear();
    test::recordMessages(m_messages);
}

void OrderViewTest::cleanup()
{
    // Leaves no interceptor behind that could still be called after the test.
    setMessageInterceptor({});
}

// The window comes without its dialogs. A test that opens one also needs a ProgramDialogs object
// and setWindows(); a test that only looks at a loaded order can do without.
std::unique_ptr<TForm1> OrderViewTest::start()
{
    auto form = std::make_unique<TForm1>(dataDir());
    form->show();
    return form;
}

void OrderViewTest::quantityDialogShowsGoods()
{
    // The fields are code, name, unit, price and quantity. The empty quantity at the end shows
    // later that closing the dialog stored nothing.
    m_state.currentItem = {QStringLiteral("2612"), QStringLiteral("Бумага <b>А4</b>"),
                           QStringLiteral("пач"), QStringLiteral("150,5"), QString()};
    TForm2 dialog(m_state);
    dialog.setNoButtonVisible(true);
    // 2 at a price of 150,5 makes the 301 expected below, shown without a decimal part.
    dialog.setQuantity(QStringLiteral("2"));
    // Has to be armed before exec(), which returns only when the dialog has closed.
    whenDialogShows([](QWidget& shown) { shown.close(); });

    QCOMPARE(dialog.exec(), int(QDialog::Rejected));

    // Texts of the price table are shown as written, never as markup.
    QCOMPARE(dialog.nt1->toPlainText(), QStringLiteral("Бумага <b>А4</b>"));
    QCOMPARE(dialog.shcod1->text(), QStringLiteral("2612"));
    QCOMPARE(dialog.shcod1->textFormat(), Qt::PlainText);
    QCOMPARE(dialog.price1->text(), QStringLiteral("150,5"));
    QCOMPARE(dialog.ed1->text(), QStringLiteral("пач"));
    QCOMPARE(dialog.sum1->text(), QStringLiteral("301"));
    // The dialog is closed by now, so isVisible() would be false for any button. isVisibleTo()
    // tells whether it would show together with the dialog.
    QVERIFY(dialog.BitBtn2->isVisibleTo(&dialog));
    // The close box records no answer.
    QCOMPARE(m_state.currentItem.quantity, QString());
}

void OrderViewTest::quantityField_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("typed"); // after selecting all; "↑"/"↓" press the arrows
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("sum");
    QTest::newRow("whole number") << "1"
                                  << "12"
                                  << "12"
                                  << "120";
    // After the first key the field holds "-", which is allowed to stand. The "5" makes it a
    // negative number, and the field turns to 0.
    QTest::newRow("negative becomes 0") << "1"
                                        << "-5"
                                        << "0"
                                        << "0";
    // A lone minus may be the start of a number, so it stays in the field; it counts as 0 in the
    // sum.
    QTest::newRow("lone minus") << "1"
                                << "-"
                                << "-"
                                << "0";
    QTest::newRow("plus sign") << "1"
                               << "+7"
                               << "+7"
                               << "70";
    QTest::newRow("letters are refused") << "3"
                                         << "3x"
                                         << "3"
                                         << "30";
    // Only the comma is dropped, not what follows it: "1,5" leaves 15, and 15 at a price of 10
    // makes 150.
    QTest::newRow("decimal separator is refused") << "1"
                                                  << "1,5"
                                                  << "15"
                                                  << "150";
    QTest::newRow("sign after digits is refused") << "1"
                                                  << "2-"
                                                  << "2"
                                                  << "20";
    // The sum has to hold far more than 32 bits: 99999999999 at a price of 10 gives 999999999990.
    // The size is objected to only when the dialog is answered.
    QTest::newRow("too large is typed all the same") << "1"
                                                     << "99999999999"
                                                     << "99999999999"
                                                     << "999999999990";
    QTest::newRow("arrow up") << "4"
                              << "↑"
                              << "5"
                              << "50";
    QTest::newRow("arrow down below 0") << "0"
                                        << "↓"
                                        << "0"
                                        << "0";
    // The lone minus counts as 0, so one step up gives 1.
    QTest::newRow("arrow on unreadable text") << "1"
                                              << "-↑"
                                              << "1"
                                              << "10";
}

// What the field takes, what it turns a negative number into, and the sum it shows. Typing
// never brings up a message: the quantity is checked when the dialog is answered.
void OrderViewTest::quantityField()
{
    QFETCH(QString, start);
    QFETCH(QString, typed);
    QFETCH(QString, field);
    QFETCH(QString, sum);
    // With a price of 10 the expected sum is ten times the number in the field, so a wrong
    // quantity shows up in both columns.
    m_state.currentItem.price = QStringLiteral("10");
    TForm2 dialog(m_state);
    dialog.setQuantity(start);
    whenDialogShows([&](QWidget& shown) {
        auto* edit = control<QuantitySpinEdit>(shown, "edcol");
        // The user has to be able to type at once, without clicking into the field first.
        QCOMPARE(shown.focusWidget(), edit);
        // The first character typed then replaces the start value instead of being added to it.
        edit->selectAll();
        for (const QChar character : typed) {
            // The arrows in the data stand for the keys Up and Down. Other characters are sent as
            // text with no key code, so the result does not depend on how a character maps to a
            // key.
            if (character == QChar(u'↑'))
                QTest::keyClick(edit, Qt::Key_Up);
            else if (character == QChar(u'↓'))
                QTest::keyClick(edit, Qt::Key_Down);
            else
                QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(character),
                                    Qt::NoModifier);
        }
        shown.close();
    });

    dialog.exec();

    // The dialog object outlives exec(), so the field and the sum can still be read after the
    // window has closed.
    QCOMPARE(fieldText(dialog), field);
    QCOMPARE(dialog.sum1->text(), sum);
    QCOMPARE(m_messages, QStringList{});
}

void OrderViewTest::quantityCheckedOnAnswer_data()
{
    QTest::addColumn<QString>("quantity"); // as the field holds it, typed or from a line
    QTest::addColumn<QString>("answer");   // "BitBtn1" or "Enter"
    QTest::addColumn<QString>("message");
    // An empty field has a message of its own, different from that for a text which is no number.
    QTest::newRow("empty") << ""
                           << "BitBtn1"
                           << "Введите количество";
    QTest::newRow("lone minus") << "-"
                                << "BitBtn1"
                                << "«-» не является целым числом";
    QTest::newRow("lone plus, Enter") << "+"
                                      << "Enter"
                                      << "«+» не является целым числом";
    // Cannot be typed, since the field drops the comma, but can come from a line of an order. The
    // check on the answer has to catch it.
    QTest::newRow("decimal from a line") << "1,5"
                                         << "BitBtn1"
                                         << "«1,5» не является целым числом";
    QTest::newRow("too large") << "99999999999"
                               << "BitBtn1"
                               << "«99999999999» — слишком большое число";
    // 2147483648 is one more than the largest signed 32-bit number, so the limit is tested right
    // at its edge.
    QTest::newRow("too large, Enter") << "2147483648"
                                      << "Enter"
                                      << "«2147483648» — слишком большое число";
}

// "Да" or Enter with a text that is no whole quantity says why once and keeps the dialog open,
// the text selected for the next try; nothing is answered until a whole number is given.
void OrderViewTest::quantityCheckedOnAnswer()
{
    QFETCH(QString, quantity);
    QFETCH(QString, answer);
    QFETCH(QString, message);
    m_state.currentItem.price = QStringLiteral("10");
    // A text that no answer would produce. As long as it is still there, the dialog has stored
    // nothing.
    m_state.currentItem.quantity = QStringLiteral("earlier");
    TForm2 dialog(m_state);
    dialog.setNoButtonVisible(true);
    bool stayedOpen = false;
    QString storedMeanwhile;
    whenDialogShows([&](QWidget& shown) {
        auto* edit = control<QuantitySpinEdit>(shown, "edcol");
        // setText() puts in texts that typing would not let through, such as "1,5".
        edit->setText(quantity);
        if (answer == QLatin1String("Enter"))
            QTest::keyClick(edit, Qt::Key_Return);
        else
            click(shown, "BitBtn1");
        // The window state and the stored quantity are taken here, after the refused answer and
        // before the good one; after exec() neither would tell anything about the refusal.
        stayedOpen = shown.isVisible();
        storedMeanwhile = m_state.currentItem.quantity;
        // The focus has to be back in the field, also after a click on the button, so that the
        // next try can be typed straight away.
        QCOMPARE(shown.focusWidget(), edit);
        QTest::keyClicks(edit, "3"); // replaces the selected text
        click(shown, "BitBtn1");
    });

    // Accepted comes from the second answer, with "3". The list with a single message shows that
    // this one raised no objection.
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));

    QCOMPARE(m_messages, QStringList{message});
    QVERIFY(stayedOpen);
    QCOMPARE(storedMeanwhile, QStringLiteral("earlier"));
    QCOMPARE(m_state.currentItem.quantity, QStringLiteral("3"));
}

// "Нет" also ends the dialog with Accepted, with quantity "0" and confirmFlag 1. A caller
// therefore has to look at the flag and not only at the result of exec(). Escape leaves the
// quantity as it was.
void OrderViewTest::quantityAnswers_data()
{
    QTest::addColumn<QString>("answer"); // a button, or a key
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<int>("confirmFlag");
    // "+7" is stored with its sign, not turned into "7".
    QTest::newRow("Да keeps the text as typed") << "BitBtn1" << int(QDialog::Accepted) << "+7" << 0;
    QTest::newRow("Enter is Да") << "Enter" << int(QDialog::Accepted) << "+7" << 0;
    QTest::newRow("Нет") << "BitBtn2" << int(QDialog::Accepted) << "0" << 1;
    QTest::newRow("Escape is no answer") << "Escape" << int(QDialog::Rejected) << "earlier" << 0;
}

void OrderViewTest::quantityAnswers()
{
    QFETCH(QString, answer);
    QFETCH(int, result);
    QFETCH(QString, quantity);
    QFETCH(int, confirmFlag);
    m_state.currentItem.price = QStringLiteral("10");
    m_state.currentItem.quantity = QStringLiteral("earlier");
    TForm2 dialog(m_state);
    dialog.setNoButtonVisible(true);
    dialog.setQuantity(QStringLiteral("+7"));
    whenDialogShows([answer](QWidget& shown) {
        auto* edit = control<QuantitySpinEdit>(shown, "edcol");
        if (answer == QLatin1String("Enter"))
            QTest::keyClick(edit, Qt::Key_Return);
        else if (answer == QLatin1String("Escape"))
            QTest::keyClick(edit, Qt::Key_Escape);
        else
            click(shown, answer.toLatin1().constData());
    });

    QCOMPARE(dialog.exec(), result);

    QCOMPARE(m_state.currentItem.quantity, quantity);
    QCOMPARE(m_state.confirmFlag, confirmFlag);
}

// Here confirmFlag 1 means "Да", whereas in the quantity dialog 1 means "Нет". Code that reads the
// shared flag has to know which dialog was answered last.
void OrderViewTest::deleteDialog_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("confirmFlag");
    QTest::newRow("Да") << "BitBtn1" << int(QDialog::Accepted) << 1;
    QTest::newRow("Нет") << "BitBtn2" << int(QDialog::Accepted) << 0;
    // Enter goes to "Нет", which has the focus: nothing is removed by a stray key.
    QTest::newRow("Enter") << "Enter" << int(QDialog::Accepted) << 0;
    // Escape must not touch the flag, so the value set before the dialog is expected back.
    QTest::newRow("Escape") << "Escape" << int(QDialog::Rejected) << 7;
}

void OrderViewTest::deleteDialog()
{
    QFETCH(QString, answer);
    QFETCH(int, result);
    QFETCH(int, confirmFlag);
    m_state.currentItem.name = QStringLiteral("Ручка синяя");
    // Neither answer writes 7, so the flag shows whether the dialog wrote anything at all.
    m_state.confirmFlag = 7;
    TForm3 dialog(m_state);
    QString shownName;
    whenDialogShows([&](QWidget& shown) {
        shownName = control<QLabel>(shown, "StaticText1")->text();
        // Keys go to the widget that has the focus, as they would for a user. Sent to a fixed
        // button, Enter would not show which answer is the default.
        if (answer == QLatin1String("Enter"))
            QTest::keyClick(shown.focusWidget(), Qt::Key_Return);
        else if (answer == QLatin1String("Escape"))
            QTest::keyClick(shown.focusWidget(), Qt::Key_Escape);
        else
            click(shown, answer.toLatin1().constData());
    });

    QCOMPARE(dialog.exec(), result);

    QCOMPARE(shownName, QStringLiteral("Ручка синяя"));
    QCOMPARE(m_state.confirmFlag, confirmFlag);
    QCOMPARE(dialog.pos(), QPoint(493, 279));
}

void OrderViewTest::dialogCaptionsFit()
{
    // A code of 13 digits and a price with six give the labels more to hold than the short values
    // of the other tests.
    m_state.currentItem = {QStringLiteral("4601234567890"), QStringLiteral("Бумага А4"),
                           QStringLiteral("пач"), QStringLiteral("1234,56"), QString()};
    TForm2 quantity(m_state);
    quantity.setNoButtonVisible(true);
    // show() is used instead of exec(), because the window only has to be laid out and measured,
    // not answered.
    quantity.show();
    test::verifyCaptionsNotClipped(quantity);
    QCOMPARE(quantity.windowTitle(), QStringLiteral("Выписать товар?"));
    QCOMPARE(quantity.size(), QSize(383, 291));
    // Every control sits below the tab of the tab control.
    const int tabBottom = quantity.TabControl1->tabBar()->geometry().bottom();
    QVERIFY2(quantity.Label1->geometry().top() > tabBottom, qPrintable(QString::number(tabBottom)));
    TForm3 removal(m_state);
    removal.show();
    test::verifyCaptionsNotClipped(removal);
    QCOMPARE(removal.windowTitle(), QStringLiteral("Удалить?"));
}

void OrderViewTest::addFromCatalogueSurvivesRestart()
{
    // The prices go in as numbers, 150.5 and 12.25, and come back on screen with a decimal comma.
    QVERIFY(test::writePriceTable(m_folder->filePath(QStringLiteral("price.dbf")),
                                  {QJsonObject{{"TovarSCod", "2612"},
                                               {"TovarName", "Бумага А4"},
                                               {"TovarEdini", "пач"},
                                               {"Price03", 150.5}},
                                   QJsonObject{{"TovarSCod", "4601"},
                                               {"TovarName", "Ручка синяя"},
                                               {"TovarEdini", "шт."},
                                               {"Price03", 12.25}}}));
    {
        // The block ends the first run: dialogs and window are destroyed before the second
        // start(), so what appears then can only come from disk. The dialogs are declared after
        // the window whose state they use, and are therefore destroyed before it.
        auto form = start();
        ProgramDialogs dialogs(form->state(), *m_secrets);
        form->setWindows(dialogs.windows());
        // There is no order yet, so the grid is disabled; adding the first line has to enable it.
        QVERIFY(!form->StringGrid1->isEnabled());

        QString field, sum;
        bool noShown = false;
        // What the dialog shows on opening is copied out before the quantity is typed, and
        // compared after the double click has returned.
        whenDialogShows([&](QWidget& shown) {
            field = fieldText(shown);
            sum = control<QLabel>(shown, "sum1")->text();
            noShown = control<QPushButton>(shown, "BitBtn2")->isVisible();
            control<QuantitySpinEdit>(shown, "edcol")->selectAll();
            QTest::keyClicks(control<QuantitySpinEdit>(shown, "edcol"), "2");
            click(shown, "BitBtn1");
        });
        doubleClickRow(*form->DBGrid1, 0);

        // Goods from the catalogue start at quantity 1, so the first sum equals the price.
        QCOMPARE(field, QStringLiteral("1"));
        QCOMPARE(sum, QStringLiteral("150,5"));
        QVERIFY(noShown);
        // 2 at 150,5 makes 301. The line holds the quantity and the price as texts.
        QCOMPARE(orderLine(*form, 1),
                 (QStringList{"2612", "Бумага А4", "пач", "2", "150,5", "301"}));
        QCOMPARE(form->Label1->text(), QStringLiteral("301"));
        QVERIFY(form->StringGrid1->isEnabled());

        whenDialogShows([](QWidget& shown) {
            control<QuantitySpinEdit>(shown, "edcol")->selectAll();
            QTest::keyClicks(control<QuantitySpinEdit>(shown, "edcol"), "4");
            QTest::keyClick(control<QuantitySpinEdit>(shown, "edcol"), Qt::Key_Return);
        });
        doubleClickRow(*form->DBGrid1, 1);
        // 301 for the paper and 4 at 12,25, which is 49, make 350.
        QCOMPARE(form->Label1->text(), QStringLiteral("350"));
        QVERIFY(m_messages.isEmpty());
    }

    // No dialogs are connected this time, because the restarted window is only looked at.
    auto restarted = start();
    // The heading and two lines of goods.
    QCOMPARE(restarted->orderGrid().grid().rowCount(), 3);
    QCOMPARE(orderLine(*restarted, 2),
             (QStringList{"4601", "Ручка синяя", "шт.", "4", "12,25", "49"}));
    // Asks the view's model as well as the stored grid, so that the user is sure to see the loaded
    // lines.
    QCOMPARE(restarted->StringGrid1->model()->index(1, 1).data().toString(),
             QStringLiteral("Бумага А4"));
    QCOMPARE(restarted->Label1->text(), QStringLiteral("350"));
    QVERIFY(restarted->StringGrid1->isEnabled());
}

// Goods without a price come to the quantity dialog prepared as any goods do, also as the
// first goods of the day; the line at price and sum 0 can be changed and removed like any.
void OrderViewTest::goodsWithoutPriceFromCatalogue()
{
    // The record leaves Price03 out, so its price field stays without a value.
    QVERIFY(test::writePriceTable(
        m_folder->filePath(QStringLiteral("price.dbf")),
        {QJsonObject{{"TovarSCod", "9001"}, {"TovarName", "Образец"}, {"TovarEdini", "шт."}}}));
    auto form = start();
    ProgramDialogs dialogs(form->state(), *m_secrets);
    form->setWindows(dialogs.windows());
    QString field, price, sum;
    bool noShown = false;
    whenDialogShows([&](QWidget& shown) {
        field = fieldText(shown);
        price = control<QLabel>(shown, "price1")->text();
        sum = control<QLabel>(shown, "sum1")->text();
        noShown = control<QPushButton>(shown, "BitBtn2")->isVisible();
        // Typed without selecting anything first. The line gets "3" and not "13" or "31", so the
        // dialog has to open with its quantity selected.
        QTest::keyClicks(control<QuantitySpinEdit>(shown, "edcol"), "3");
        click(shown, "BitBtn1");
    });

    doubleClickRow(*form->DBGrid1, 0);

    QCOMPARE(field, QStringLiteral("1"));
    QCOMPARE(price, QStringLiteral("0"));
    QCOMPARE(sum, QStringLiteral("0"));
    QVERIFY(noShown);
    QCOMPARE(orderLine(*form, 1), (QStringList{"9001", "Образец", "шт.", "3", "0", "0"}));
    QCOMPARE(form->Label1->text(), QStringLiteral("0"));
    QVERIFY(form->StringGrid1->isEnabled());

    // This time the dialog opens from the order grid, and "5" replaces the "3" of the line. At
    // price 0 the sum stays 0.
    whenDialogShows([](QWidget& shown) {
        QTest::keyClicks(control<QuantitySpinEdit>(shown, "edcol"), "5");
        click(shown, "BitBtn1");
    });
    doubleClickRow(*form->StringGrid1, 1);
    QCOMPARE(orderLine(*form, 1), (QStringList{"9001", "Образец", "шт.", "5", "0", "0"}));
    // Answers the delete dialog. The double click above made row 1 the current one, and that is
    // the line N10 removes.
    whenDialogShows([](QWidget& shown) { click(shown, "BitBtn1"); });
    form->N10->trigger();
    // Only the heading is left, as in an order that never had a line.
    QCOMPARE(form->orderGrid().grid(), emptyOrderGrid());
    QCOMPARE(form->Label1->text(), QStringLiteral("0"));
    QVERIFY(m_messages.isEmpty());
}

void OrderViewTest::goodsWithoutPriceNotAnswered_data()
{
    QTest::addColumn<QString>("answer"); // a button, a key, or the close box
    QTest::addColumn<QStringList>("messages");
    // "Нет" closes the dialog with quantity "0", which the window answers with this message.
    // Escape and the close box give no answer, so nothing is said.
    QTest::newRow("Нет") << "BitBtn2" << QStringList{QStringLiteral("Введите количество")};
    QTest::newRow("Escape") << "Escape" << QStringList{};
    QTest::newRow("close box") << "close" << QStringList{};
}

// After goods with a price, goods without one still come with quantity 1 and their own sum,
// not with what the earlier add left; an answer other than "Да" adds nothing.
void OrderViewTest::goodsWithoutPriceNotAnswered()
{
    QFETCH(QString, answer);
    QFETCH(QStringList, messages);
    QVERIFY(test::writePriceTable(
        m_folder->filePath(QStringLiteral("price.dbf")),
        {QJsonObject{{"TovarSCod", "2612"},
                     {"TovarName", "Бумага А4"},
                     {"TovarEdini", "пач"},
                     {"Price03", 150.5}},
         QJsonObject{{"TovarSCod", "9001"}, {"TovarName", "Образец"}, {"TovarEdini", "шт."}}}));
    auto form = start();
    ProgramDialogs dialogs(form->state(), *m_secrets);
    form->setWindows(dialogs.windows());
    // This add leaves a quantity of 2 and a sum of 301 in the state the dialogs share. The second
    // dialog must show neither of them.
    whenDialogShows([](QWidget& shown) {
        QTest::keyClicks(control<QuantitySpinEdit>(shown, "edcol"), "2");
        click(shown, "BitBtn1");
    });
    doubleClickRow(*form->DBGrid1, 0);
    QCOMPARE(form->Label1->text(), QStringLiteral("301"));

    QString field, sum;
    bool noShown = false;
    whenDialogShows([&](QWidget& shown) {
        field = fieldText(shown);
        sum = control<QLabel>(shown, "sum1")->text();
        noShown = control<QPushButton>(shown, "BitBtn2")->isVisible();
        if (answer == QLatin1String("Escape"))
            QTest::keyClick(control<QuantitySpinEdit>(shown, "edcol"), Qt::Key_Escape);
        else if (answer == QLatin1String("close"))
            shown.close();
        else
            click(shown, answer.toLatin1().constData());
    });
    doubleClickRow(*form->DBGrid1, 1);

    QCOMPARE(field, QStringLiteral("1"));
    QCOMPARE(sum, QStringLiteral("0"));
    QVERIFY(noShown);
    QCOMPARE(m_messages, messages);
    // The heading and the first goods; the second goods have not been added.
    QCOMPARE(form->orderGrid().grid().rowCount(), 2);
    QCOMPARE(form->Label1->text(), QStringLiteral("301"));
    // The file has to agree with the window, otherwise the refused goods would appear after a
    // restart.
    QCOMPARE(loadSavedOrder(m_folder->filePath(QStringLiteral("temp.zak"))).rowCount(), 2);
}

void OrderViewTest::unreadablePriceFromCatalogue_data()
{
    QTest::addColumn<QByteArray>("stored"); // the price field's bytes, as another program left them
    QTest::addColumn<QString>("price");     // as the catalogue shows it
    // Both stored values are 12 bytes long, padded with spaces on the left. The length has to
    // match the field, since the bytes are written straight over it.
    QTest::newRow("nan") << QByteArray("         nan") << "nan";
    QTest::newRow("a word") << QByteArray("  \xe4\xee\xe3\xee\xe2\xee\xf0\xed\xe0\xff")
                            << "договорная";
}

// A price that is no number is said once; the dialog shows price and sum 0, not the sum the
// goods before left, and the goods are ordered at price 0 like goods without a price.
void OrderViewTest::unreadablePriceFromCatalogue()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, price);
    const QString table = m_folder->filePath(QStringLiteral("price.dbf"));
    QVERIFY(test::writePriceTable(table, {QJsonObject{{"TovarSCod", "2612"},
                                                      {"TovarName", "Бумага А4"},
                                                      {"TovarEdini", "пач"},
                                                      {"Price03", 150.5}},
                                          QJsonObject{{"TovarSCod", "4601"},
                                                      {"TovarName", "Ручка синяя"},
                                                      {"TovarEdini", "шт."},
                                                      {"Price03", 12.25}}}));
    {
        // The writer takes prices as numbers, so the bad price is patched into the finished file.
        // At the end of the block the file is closed, and the bytes are on disk before the window
        // opens the table.
        QFile file(table);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray content = file.readAll();
        // The second price as it stands in the file: seven spaces and "12.25", 12 bytes in all.
        // Replacing them with exactly 12 others keeps the rest of the table in place.
        const qsizetype at = content.indexOf("       12.25");
        QVERIFY(at > 0);
        QVERIFY(file.seek(at));
        QCOMPARE(file.write(stored), qint64(12));
    }
    auto form = start();
    ProgramDialogs dialogs(form->state(), *m_secrets);
    form->setWindows(dialogs.windows());
    // Adds the paper at quantity 1, so the shared state holds a sum of 150,5 that must not show up
    // in the next dialog.
    whenDialogShows([](QWidget& shown) { click(shown, "BitBtn1"); });
    doubleClickRow(*form->DBGrid1, 0);
    QCOMPARE(form->Label1->text(), QStringLiteral("150,5"));

    QStringList messagesBefore;
    QString shownPrice, sum;
    whenDialogShows([&](QWidget& shown) {
        // A copy taken while the dialog is open shows that the message came before it. That
        // m_messages still equals the copy at the end shows it was not repeated on the answer.
        messagesBefore = m_messages;
        shownPrice = control<QLabel>(shown, "price1")->text();
        sum = control<QLabel>(shown, "sum1")->text();
        QTest::keyClicks(control<QuantitySpinEdit>(shown, "edcol"), "4");
        click(shown, "BitBtn1");
    });
    doubleClickRow(*form->DBGrid1, 1);

    QCOMPARE(messagesBefore,
             QStringList{QStringLiteral("Цена товара в прайс-листе не читается как число: «%1». "
                                        "Товар можно выписать по цене 0.")
                             .arg(price)});
    QCOMPARE(m_messages, messagesBefore);
    QCOMPARE(shownPrice, QStringLiteral("0"));
    QCOMPARE(sum, QStringLiteral("0"));
    // 4 at price 0 makes 0, so the total stays at the 150,5 of the first goods.
    QCOMPARE(orderLine(*form, 2), (QStringList{"4601", "Ручка синяя", "шт.", "4", "0", "0"}));
    QCOMPARE(form->Label1->text(), QStringLiteral("150,5"));
}

void OrderViewTest::changedPriceTableOffersNoGoods_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("clickedRow");
    QTest::addColumn<int>("rowsAfter");     // the catalogue's, once it has noticed
    QTest::addColumn<QStringList>("goods"); // what its first row then adds
    QTest::addColumn<QString>("message");
    const QString reopened = QStringLiteral("Прайс-лист изменился, пока программа работала: "
                                            "каталог открыт заново. Выберите товар ещё раз.");
    // Three rows are on screen and the last one is clicked, but the file now holds a single
    // record.
    QTest::newRow("shortened to one record, a row past the end")
        << "shorten" << 2 << 1 << QStringList{"2612", "Бумага А4", "пач", "1", "150,5", "150,5"}
        << reopened;
    // Row 0 exists before and after the change, so checking the row number would not notice
    // anything. The window has to see that the file itself is different.
    QTest::newRow("written over with other goods, a row they hold")
        << "rewrite" << 0 << 2 << QStringList{"9001", "Клей ПВА", "шт.", "1", "30", "30"}
        << reopened;
    QTest::newRow("emptied") << "empty" << 1 << 0 << QStringList()
                             << "Прайс-лист изменился, пока программа работала, и не читается.\n"
                                "Не удалось открыть таблицу «price.dbf»: файл короче заголовка "
                                "таблицы (0 байт)\n"
                                "Загрузите прайс-лист кнопкой \"Загрузить прайс\".";
}

// Another program changes the price table in place while the catalogue shows it: the rows on
// screen are not what the file holds any more, so a double click offers nothing to the order
// (no quantity dialog, no line); the catalogue shows the file as it is now, or says that it
// cannot be read.
void OrderViewTest::changedPriceTableOffersNoGoods()
{
    QFETCH(QString, change);
    QFETCH(int, clickedRow);
    QFETCH(int, rowsAfter);
    QFETCH(QStringList, goods);
    QFETCH(QString, message);
    const QString table = m_folder->filePath(QStringLiteral("price.dbf"));
    QVERIFY(test::writePriceTable(table, {QJsonObject{{"TovarSCod", "2612"},
                                                      {"TovarName", "Бумага А4"},
                                                      {"TovarEdini", "пач"},
                                                      {"Price03", 150.5}},
                                          QJsonObject{{"TovarSCod", "4601"},
                                                      {"TovarName", "Ручка синяя"},
                                                      {"TovarEdini", "шт."},
                                                      {"Price03", 12.25}},
                                          QJsonObject{{"TovarSCod", "7001"},
                                                      {"TovarName", "Тетрадь"},
                                                      {"TovarEdini", "шт."},
                                                      {"Price03", 20}}}));
    auto form = start();
    ProgramDialogs dialogs(form->state(), *m_secrets);
    form->setWindows(dialogs.windows());
    QTableView& catalogue = *form->DBGrid1;
    QCOMPARE(catalogue.model()->rowCount(), 3);

    // The header of a dBASE table holds its own length in bytes 8 and 9 and the length of a record
    // in bytes 10 and 11, low byte first. Cutting the file at their sum leaves the header and one
    // record, while the record count in the header is not changed.
    if (change == QLatin1String("shorten")) {
        QFile file(table);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray header = file.read(12);
        // The casts matter because char may be signed: a length byte of 161 would otherwise be
        // read as -95 and spoil the result.
        const int headerLength =
            static_cast<uchar>(header[8]) | (static_cast<uchar>(header[9]) << 8);
        const int length = static_cast<uchar>(header[10]) | (static_cast<uchar>(header[11]) << 8);
        QVERIFY(QFile::resize(table, headerLength + length));
    } else if (change == QLatin1String("rewrite")) {
        // The new table is made under another name and its bytes are then copied over, so the
        // original is changed in place and not replaced by a different file.
        const QString other = m_folder->filePath(QStringLiteral("other.dbf"));
        QVERIFY(test::writePriceTable(other, {QJsonObject{{"TovarSCod", "9001"},
                                                          {"TovarName", "Клей ПВА"},
                                                          {"TovarEdini", "шт."},
                                                          {"Price03", 30}},
                                              QJsonObject{{"TovarSCod", "9002"}}}));
        QFile source(other);
        QFile target(table);
        QVERIFY(source.open(QIODevice::ReadOnly));
        QVERIFY(target.open(QIODevice::WriteOnly | QIODevice::Truncate)); // the same file
        QVERIFY(target.write(source.readAll()) > 0);
    } else {
        QVERIFY(QFile::resize(table, 0));
    }

    bool dialogShown = false;
    // No dialog is expected, so this only looks for one. Should one open, the timer fires in its
    // event loop and closes it, and the test fails instead of hanging.
    QTimer::singleShot(0, [&dialogShown] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            dialogShown = true;
            dialog->close();
        }
    });
    doubleClickRow(catalogue, clickedRow);
    QCoreApplication::processEvents(); // the check above runs now if no dialog ran it

    QVERIFY(!dialogShown);
    // Only the heading: the double click has added no line.
    QCOMPARE(form->orderGrid().grid().rowCount(), 1);
    QCOMPARE(m_messages, QStringList{message});
    QCOMPARE(catalogue.model()->rowCount(), rowsAfter);
    // The emptied table has no goods left to pick, so the rest applies to the other two changes.
    if (goods.isEmpty())
        return;

    // Shows that the reopened catalogue works. "Да" is pressed with the preset quantity of 1, so
    // the sum equals the price.
    whenDialogShows([](QWidget& shown) { click(shown, "BitBtn1"); });
    doubleClickRow(catalogue, 0);
    QCOMPARE(orderLine(*form, 1), goods);
}

void OrderViewTest::changeRemoveAndClearInTheWindow()
{
    TextGrid order = emptyOrderGrid();
    order.appendRow({"2612", "Бумага А4", "пач", "2", "150,5", "301"});
    order.appendRow({"4601", "Ручка синяя", "шт.", "4", "12,25", "49"});
    // The total is handed over as text beside the lines and has to fit them: 301 and 49 make 350.
    saveOrder(dataDir(), order, QStringLiteral("350"));
    auto form = start();
    ProgramDialogs dialogs(form->state(), *m_secrets);
    form->setWindows(dialogs.windows());
    QTableView& grid = *form->StringGrid1;

    QString field;
    // Starts as true, so that false afterwards can only have come from the dialog.
    bool noShown = true;
    whenDialogShows([&](QWidget& shown) {
        field = fieldText(shown);
        noShown = control<QPushButton>(shown, "BitBtn2")->isVisible();
        control<QuantitySpinEdit>(shown, "edcol")->selectAll();
        QTest::keyClicks(control<QuantitySpinEdit>(shown, "edcol"), "6");
        click(shown, "BitBtn1");
    });
    doubleClickRow(grid, 2);
    QCOMPARE(field, QStringLiteral("4"));
    // Unlike for goods from the catalogue, "Нет" is hidden when an existing line is changed.
    QVERIFY(!noShown);
    // 6 at 12,25 makes 73,5, and with the 301 of the other line the total becomes 374,5.
    QCOMPARE(orderLine(*form, 2),
             (QStringList{"4601", "Ручка синяя", "шт.", "6", "12,25", "73,5"}));
    QCOMPARE(form->Label1->text(), QStringLiteral("374,5"));

    // N10 acts on the current line, so the paper is made current first. The name shown in the
    // dialog proves that the right line is meant.
    grid.setCurrentIndex(grid.model()->index(1, 0));
    QString asked;
    whenDialogShows([&](QWidget& shown) {
        asked = control<QLabel>(shown, "StaticText1")->text();
        click(shown, "BitBtn1");
    });
    form->N10->trigger();
    QCOMPARE(asked, QStringLiteral("Бумага А4"));
    QCOMPARE(form->orderGrid().grid().rowCount(), 2);
    // 374,5 less the removed 301.
    QCOMPARE(form->Label1->text(), QStringLiteral("73,5"));
    // The line that moved up into the removed one's place is selected.
    QCOMPARE(grid.currentIndex().row(), 1);
    QVERIFY(grid.selectionModel()->isRowSelected(1, {}));

    // Clearing asks nothing: no answer to a dialog is armed here. The grid stays enabled although
    // it is empty now.
    QTest::mouseClick(form->BitBtn6, Qt::LeftButton);
    QCOMPARE(form->orderGrid().grid(), emptyOrderGrid());
    QCOMPARE(form->Label1->text(), QStringLiteral("0"));
    QVERIFY(grid.isEnabled());
    // The first window is still open at this point, so the cleared order has to be on disk already
    // and cannot wait for the window to close.
    auto restarted = start();
    QCOMPARE(restarted->orderGrid().grid(), emptyOrderGrid());
    QCOMPARE(restarted->Label1->text(), QStringLiteral("0"));
    QVERIFY(restarted->StringGrid1->isEnabled());
}

// The context menu acts on the line selected before: a right click does not move the selection.
void OrderViewTest::rightClickKeepsSelection()
{
    TextGrid order = emptyOrderGrid();
    order.appendRow({"2612", "Бумага А4", "пач", "2", "150,5", "301"});
    order.appendRow({"4601", "Ручка синяя", "шт.", "4", "12,25", "49"});
    saveOrder(dataDir(), order, QStringLiteral("350"));
    auto form = start();
    QTableView& grid = *form->StringGrid1;
    // Selects the second line with the left button; the right button then goes to the line above
    // it.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {},
                      grid.visualRect(grid.model()->index(2, 1)).center());
    QCOMPARE(grid.currentIndex().row(), 2);

    QTest::mousePress(grid.viewport(), Qt::RightButton, {},
                      grid.visualRect(grid.model()->index(1, 1)).center());
    QTest::mouseRelease(grid.viewport(), Qt::RightButton, {},
                        grid.visualRect(grid.model()->index(1, 1)).center());

    QCOMPARE(grid.currentIndex().row(), 2);
    QVERIFY(grid.selectionModel()->isRowSelected(2, {}));
}

// Without a saved order the grid stays disabled, even after "Очистить", which works all the
// same and saves the empty order.
void OrderViewTest::orderGridDisabledWithoutSavedOrder()
{
    auto form = start(); // no price table either
    QVERIFY(!form->StringGrid1->isEnabled());
    QCOMPARE(form->orderGrid().grid(), emptyOrderGrid());
    // The button works even though the grid is disabled. The click writes temp.zak but does not
    // enable the grid in this run.
    form->BitBtn6->click();
    QVERIFY(!form->StringGrid1->isEnabled());
    QVERIFY(QFile::exists(m_folder->filePath(QStringLiteral("temp.zak"))));
    // A saved order now exists, and even an empty one is enough to enable the grid on the next
    // start.
    auto restarted = start();
    QVERIFY(restarted->StringGrid1->isEnabled());
}

// A wholesale order can run into millions: the total label shows every digit.
void OrderViewTest::largeTotalFits()
{
    TextGrid order = emptyOrderGrid();
    order.appendRow({"2612", "Бумага А4", "пач", "80000", "150,5", "12040000"});
    // The saved total differs on purpose from the line's 12040000. The label has to show the
    // stored text, so the total is not computed again on loading.
    saveOrder(dataDir(), order, QStringLiteral("12345678,99"));
    auto form = start();
    QCOMPARE(form->Label1->text(), QStringLiteral("12345678,99"));
    // The size hint is the room the text needs. If it exceeded the width of the label, digits
    // would be cut off.
    QVERIFY2(form->Label1->sizeHint().width() <= form->Label1->width(),
             qPrintable(QString::number(form->Label1->sizeHint().width())));
    // A label wide enough for the text must still end before the button to its right begins.
    QVERIFY(form->Label1->geometry().right() < form->BitBtn6->geometry().left());
}

QTEST_MAIN(OrderViewTest)
#include "tst_order_view.moc"
