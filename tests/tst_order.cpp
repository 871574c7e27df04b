// The order operations on the plain order grid, the dialogs answered by the test: lines and
// the running total, the answers of the quantity and delete dialogs, conversion failures, and
// the saved order that every operation leaves behind.
#include "config/Configuration.h"
#include "order/OrderEditor.h"
#include "order/OrderGrid.h"
#include "order/OrderPrompts.h"
#include "order/SavedOrder.h"
#include "order/TextGridModel.h"
#include "platform/Error.h"
#include "platform/TextCodec.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace kv;

namespace {

// How the test answers the quantity dialog: "Да" with a quantity, "Нет", or its close box.
struct QuantityAnswer
{
    enum Kind
    {
        Yes,
        No,
        Closed
    } kind = Yes;
    QString quantity;
};

QuantityAnswer yes(const QString& quantity)
{
    return {QuantityAnswer::Yes, quantity};
}

enum class RemovalAnswer
{
    Yes,
    No,
    Closed
};

// The dialogs as the test answers them, leaving the answers in the shared values as the real
// dialogs do, and what they were asked.
class AnsweringPrompts : public OrderPrompts
{
public:
    AnsweringPrompts(CurrentItem& item, int& confirmFlag) : m_item(item), m_confirmFlag(confirmFlag)
    {
    }

    bool askQuantity(const QuantityFieldSetup& setup) override
    {
        quantitySetups.append(setup);
        switch (quantityAnswer.kind) {
        case QuantityAnswer::Yes:
            m_item.quantity = quantityAnswer.quantity;
            return true;
        case QuantityAnswer::No:
            m_item.quantity = QStringLiteral("0");
            m_confirmFlag = 1;
            return true;
        case QuantityAnswer::Closed:
            return false;
        }
        return false;
    }

    bool askRemoval() override
    {
        removalNames.append(m_item.name);
        switch (removalAnswer) {
        case RemovalAnswer::Yes:
            m_confirmFlag = 1;
            return true;
        case RemovalAnswer::No:
            m_confirmFlag = 0;
            return true;
        case RemovalAnswer::Closed:
            return false;
        }
        return false;
    }

    void tell(const QString& text) override { told.append(text); }

    QuantityAnswer quantityAnswer = yes(QStringLiteral("1"));
    RemovalAnswer removalAnswer = RemovalAnswer::Yes;
    QList<QuantityFieldSetup> quantitySetups;
    QStringList removalNames;
    QStringList told;

private:
    CurrentItem& m_item;
    int& m_confirmFlag;
};

const Goods kPaper{QStringLiteral("2612"), QStringLiteral("Бумага А4"), QStringLiteral("пач"),
                   QStringLiteral("150,5")};
const Goods kPen{QStringLiteral("4601"), QStringLiteral("Ручка синяя"), QStringLiteral("шт."),
                 QStringLiteral("12,25")};
const Goods kSample{QStringLiteral("9001"), QStringLiteral("Образец"), QStringLiteral("шт."),
                    QString()};

QStringList line(const TextGrid& grid, int row)
{
    QStringList cells;
    for (int column = 0; column < grid.columnCount(); ++column)
        cells << grid.cell(column, row);
    return cells;
}

} // namespace

class OrderTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    void addTwice();
    void addWithoutLine_data();
    void addWithoutLine();
    void addStopsOnConversion_data();
    void addStopsOnConversion();
    void decimalTotal();
    void goodsWithoutPrice_data();
    void goodsWithoutPrice();
    void changeQuantity();
    void changeToZeroRemoves();
    void changeClosedChangesNothing();
    void changeStopsOnConversion_data();
    void changeStopsOnConversion();
    void remove_data();
    void remove();
    void removeLastLine();
    void titleRowChangesNothing();
    void clearThenAdd();
    void failedSaveKeepsOrder();
    void lineBreaksInTextsBecomeBlanks_data();
    void lineBreaksInTextsBecomeBlanks();

private:
    // The order as it is in memory equals what is saved: the grid in temp.zak, the total as
    // SumCol of key.sir.
    void verifySaved();
    void add(const Goods& goods, const QString& quantity);
    QString savedOrderPath() const { return m_folder->filePath(QStringLiteral("temp.zak")); }

    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<TextGridModel> m_grid;
    QString m_total;
    CurrentItem m_item;
    int m_confirmFlag = 0;
    std::unique_ptr<AnsweringPrompts> m_prompts;
    std::unique_ptr<OrderEditor> m_editor;
};

void OrderTest::init()
{
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    m_grid = std::make_unique<TextGridModel>(emptyOrderGrid());
    m_total = QStringLiteral("0");
    m_item = {};
    m_confirmFlag = 0;
    m_prompts = std::make_unique<AnsweringPrompts>(m_item, m_confirmFlag);
    m_editor =
        std::make_unique<OrderEditor>(m_folder->path() + QLatin1Char('/'), *m_grid,
                                      OrderValues{m_total, m_item, m_confirmFlag}, *m_prompts);
}

void OrderTest::verifySaved()
{
    QVERIFY(QFile::exists(savedOrderPath()));
    QCOMPARE(loadSavedOrder(savedOrderPath()), m_grid->grid());
    QCOMPARE(readSavedTotal(m_folder->path() + QLatin1Char('/')), m_total);
}

void OrderTest::add(const Goods& goods, const QString& quantity)
{
    m_prompts->quantityAnswer = yes(quantity);
    m_editor->addGoods(goods);
}

void OrderTest::addTwice()
{
    QSignalSpy enabled(m_editor.get(), &OrderEditor::gridEnabled);
    QSignalSpy shown(m_editor.get(), &OrderEditor::totalShown);

    add(kPaper, QStringLiteral("2"));
    add(kPaper, QStringLiteral("3"));

    // The dialog was prepared each time: "Нет" shown, quantity 1, the goods in CurrentItem.
    QCOMPARE(m_prompts->quantitySetups.size(), 2);
    QVERIFY(m_prompts->quantitySetups.at(0).noButtonVisible);
    QCOMPARE(m_prompts->quantitySetups.at(0).quantity, QStringLiteral("1"));
    QCOMPARE(m_item.name, kPaper.name);
    QCOMPARE(m_item.price, kPaper.price);
    // Two lines, never merged, in the order added; the total grew by both sums.
    QCOMPARE(m_grid->grid().rowCount(), 3);
    QCOMPARE(line(m_grid->grid(), 1),
             (QStringList{"2612", "Бумага А4", "пач", "2", "150,5", "301"}));
    QCOMPARE(line(m_grid->grid(), 2),
             (QStringList{"2612", "Бумага А4", "пач", "3", "150,5", "451,5"}));
    QCOMPARE(m_total, QStringLiteral("752,5"));
    QCOMPARE(shown.last().at(0).toString(), QStringLiteral("752,5"));
    QCOMPARE(enabled.size(), 2);
    QVERIFY(m_prompts->told.isEmpty());
    verifySaved();
}

void OrderTest::addWithoutLine_data()
{
    QTest::addColumn<QString>("price");
    QTest::addColumn<int>("answer"); // QuantityAnswer::Kind
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QStringList>("told");
    const QStringList enterQuantity{QStringLiteral("Введите количество")};
    for (const QString& price : {kPaper.price, QString()}) {
        const QByteArray goods = price.isEmpty() ? "without a price, " : "";
        QTest::newRow(goods + "Да with 0")
            << price << int(QuantityAnswer::Yes) << "0" << enterQuantity;
        QTest::newRow(goods + "Да with -3")
            << price << int(QuantityAnswer::Yes) << "-3" << enterQuantity;
        QTest::newRow(goods + "Нет")
            << price << int(QuantityAnswer::No) << QString() << enterQuantity;
        // The close box is no answer: nothing is added and nothing is said.
        QTest::newRow(goods + "close box")
            << price << int(QuantityAnswer::Closed) << QString() << QStringList{};
    }
}

// No line is added, yet the order grid takes input from now on and the order is saved; goods
// without a price are no different. The earlier answer left in CurrentItem adds nothing.
void OrderTest::addWithoutLine()
{
    QFETCH(QString, price);
    QFETCH(int, answer);
    QFETCH(QString, quantity);
    QFETCH(QStringList, told);
    add(kPen, QStringLiteral("4"));
    QSignalSpy enabled(m_editor.get(), &OrderEditor::gridEnabled);
    m_prompts->quantityAnswer = {QuantityAnswer::Kind(answer), quantity};

    m_editor->addGoods({kPaper.code, kPaper.name, kPaper.unit, price});

    QCOMPARE(m_prompts->told, told);
    QCOMPARE(m_grid->grid().rowCount(), 2);
    QCOMPARE(m_total, QStringLiteral("49"));
    QCOMPARE(enabled.size(), 1);
    verifySaved();
}

void OrderTest::addStopsOnConversion_data()
{
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("total");
    QTest::newRow("empty quantity") << ""
                                    << "150,5"
                                    << "0";
    QTest::newRow("lone minus") << "-"
                                << "150,5"
                                << "0";
    QTest::newRow("decimal quantity") << "1,5"
                                      << "150,5"
                                      << "0";
    QTest::newRow("total with a point") << "2"
                                        << "150,5"
                                        << "12.5";
}

// The conversion error reaches the caller; no line is added and nothing is saved, but the grid
// was enabled when the dialog closed.
void OrderTest::addStopsOnConversion()
{
    QFETCH(QString, quantity);
    QFETCH(QString, price);
    QFETCH(QString, total);
    m_total = total;
    QSignalSpy enabled(m_editor.get(), &OrderEditor::gridEnabled);
    m_prompts->quantityAnswer = yes(quantity);

    QVERIFY_THROWS_EXCEPTION(Error,
                             m_editor->addGoods({kPaper.code, kPaper.name, kPaper.unit, price}));

    QCOMPARE(m_grid->grid().rowCount(), 1);
    QCOMPARE(m_total, total);
    QCOMPARE(enabled.size(), 1);
    QVERIFY(!QFile::exists(savedOrderPath()));
}

void OrderTest::decimalTotal()
{
    add({"1", "Скрепки", "уп", "0,1"}, "1");
    add({"2", "Кнопки", "уп", "0,2"}, "1");
    QCOMPARE(m_total, QStringLiteral("0,3"));

    // Fifteen significant digits at every step: a long run of small sums stays short.
    for (int step = 0; step < 7; ++step)
        add({"1", "Скрепки", "уп", "0,1"}, "1");
    QCOMPARE(m_total, QStringLiteral("1"));
    add({"3", "Ластик", "шт.", "0,333333333333333"}, "3");
    QCOMPARE(m_grid->grid().cell(kSumColumn, 10), QStringLiteral("0,999999999999999"));
    QCOMPARE(m_total, QStringLiteral("2"));
    verifySaved();
}

void OrderTest::goodsWithoutPrice_data()
{
    QTest::addColumn<QString>("price");
    QTest::addColumn<QStringList>("told");
    QTest::newRow("no price") << QString() << QStringList{};
    const QString unreadable = QStringLiteral("Цена товара в прайс-листе не читается как число: "
                                              "«%1». Товар можно выписать по цене 0.");
    for (const char* text : {"nan", "inf", "договорная", "150.5"})
        QTest::newRow(text) << QString::fromUtf8(text)
                            << QStringList{unreadable.arg(QString::fromUtf8(text))};
}

// Goods without a price, or with one that is no number (which is said first), come to the
// dialog as any goods do, at price 0; the line keeps price and sum 0 and the total stays.
// Changing and removing such a line later works like any other.
void OrderTest::goodsWithoutPrice()
{
    QFETCH(QString, price);
    QFETCH(QStringList, told);
    add(kPaper, QStringLiteral("2"));
    QSignalSpy enabled(m_editor.get(), &OrderEditor::gridEnabled);
    m_prompts->quantityAnswer = yes(QStringLiteral("7"));

    m_editor->addGoods({kSample.code, kSample.name, kSample.unit, price});

    QCOMPARE(m_prompts->told, told);
    const QuantityFieldSetup& setup = m_prompts->quantitySetups.last();
    QVERIFY(setup.noButtonVisible);
    QCOMPARE(setup.quantity, QStringLiteral("1"));
    QCOMPARE(m_item.price, QStringLiteral("0"));
    QCOMPARE(line(m_grid->grid(), 2), (QStringList{"9001", "Образец", "шт.", "7", "0", "0"}));
    QCOMPARE(m_total, QStringLiteral("301"));
    QCOMPARE(enabled.size(), 1);
    verifySaved();

    m_prompts->quantityAnswer = yes(QStringLiteral("5"));
    m_editor->changeQuantity(2);
    QCOMPARE(line(m_grid->grid(), 2), (QStringList{"9001", "Образец", "шт.", "5", "0", "0"}));
    m_editor->removeLine(2);
    QCOMPARE(m_grid->grid().rowCount(), 2);
    QCOMPARE(m_total, QStringLiteral("301"));
    verifySaved();
}

void OrderTest::changeQuantity()
{
    add(kPaper, QStringLiteral("2"));
    add(kPen, QStringLiteral("4"));
    QSignalSpy shown(m_editor.get(), &OrderEditor::totalShown);
    m_item = {};
    m_prompts->quantityAnswer = yes(QStringLiteral("5"));

    m_editor->changeQuantity(1);

    // The dialog came without "Нет", with the line's quantity and goods.
    const QuantityFieldSetup& setup = m_prompts->quantitySetups.last();
    QVERIFY(!setup.noButtonVisible);
    QCOMPARE(setup.quantity, QStringLiteral("2"));
    QCOMPARE(m_item.code, QStringLiteral("2612"));
    QCOMPARE(m_item.name, QStringLiteral("Бумага А4"));
    QCOMPARE(m_item.unit, QStringLiteral("пач"));
    QCOMPARE(m_item.price, QStringLiteral("150,5"));
    QCOMPARE(line(m_grid->grid(), 1),
             (QStringList{"2612", "Бумага А4", "пач", "5", "150,5", "752,5"}));
    QCOMPARE(m_total, QStringLiteral("801,5")); // 350 - 301 + 752,5
    QCOMPARE(shown.last().at(0).toString(), m_total);
    verifySaved();
}

void OrderTest::changeToZeroRemoves()
{
    add(kPaper, QStringLiteral("2"));
    add(kPen, QStringLiteral("4"));
    add(kPaper, QStringLiteral("1"));
    QSignalSpy moved(m_editor.get(), &OrderEditor::currentRowMoved);
    m_prompts->quantityAnswer = yes(QStringLiteral("0"));

    m_editor->changeQuantity(2);

    QVERIFY(m_prompts->removalNames.isEmpty());
    QCOMPARE(m_grid->grid().rowCount(), 3);
    QCOMPARE(line(m_grid->grid(), 2),
             (QStringList{"2612", "Бумага А4", "пач", "1", "150,5", "150,5"}));
    QCOMPARE(m_total, QStringLiteral("451,5"));
    QCOMPARE(moved.size(), 1);
    QCOMPARE(moved.at(0).at(0).toInt(), 2);
    verifySaved();
}

void OrderTest::changeClosedChangesNothing()
{
    add(kPaper, QStringLiteral("2"));
    const TextGrid before = m_grid->grid();
    QFile::remove(savedOrderPath());
    // An earlier answer left in CurrentItem must not be taken for this one.
    m_item.quantity = QStringLiteral("0");
    m_prompts->quantityAnswer = {QuantityAnswer::Closed, {}};

    m_editor->changeQuantity(1);

    QCOMPARE(m_grid->grid(), before);
    QCOMPARE(m_total, QStringLiteral("301"));
    verifySaved();
}

void OrderTest::changeStopsOnConversion_data()
{
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("total");
    QTest::addColumn<QString>("sum");   // cell 5 of the line
    QTest::addColumn<QString>("price"); // cell 4 of the line
    QTest::newRow("quantity 1,5") << "1,5"
                                  << "301"
                                  << "301"
                                  << "150,5";
    QTest::newRow("quantity empty") << ""
                                    << "301"
                                    << "301"
                                    << "150,5";
    QTest::newRow("total unreadable") << "5"
                                      << "301.0"
                                      << "301"
                                      << "150,5";
    QTest::newRow("sum unreadable") << "5"
                                    << "301"
                                    << "301.0"
                                    << "150,5";
    // The subtraction is done by now; it must not stay applied.
    QTest::newRow("price unreadable") << "5"
                                      << "301"
                                      << "301"
                                      << "150.5";
    QTest::newRow("price unreadable, quantity 0") << "0"
                                                  << "301"
                                                  << "301.0"
                                                  << "150,5";
}

// A failed conversion part-way leaves the line and the total as they were and saves nothing.
void OrderTest::changeStopsOnConversion()
{
    QFETCH(QString, quantity);
    QFETCH(QString, total);
    QFETCH(QString, sum);
    QFETCH(QString, price);
    TextGrid order = emptyOrderGrid();
    order.appendRow({"2612", "Бумага А4", "пач", "2", price, sum});
    m_grid->setGrid(order);
    m_total = total;
    m_prompts->quantityAnswer = yes(quantity);

    QVERIFY_THROWS_EXCEPTION(Error, m_editor->changeQuantity(1));

    QCOMPARE(m_grid->grid(), order);
    QCOMPARE(m_total, total);
    QVERIFY(!QFile::exists(savedOrderPath()));
}

void OrderTest::remove_data()
{
    QTest::addColumn<int>("answer"); // RemovalAnswer
    QTest::addColumn<bool>("removed");
    QTest::newRow("Да") << int(RemovalAnswer::Yes) << true;
    QTest::newRow("Нет") << int(RemovalAnswer::No) << false;
    // Closing the dialog is no answer, whatever ConfirmFlag an earlier use left.
    QTest::newRow("close box after an earlier Да") << int(RemovalAnswer::Closed) << false;
}

void OrderTest::remove()
{
    QFETCH(int, answer);
    QFETCH(bool, removed);
    add(kPaper, QStringLiteral("2"));
    add(kPen, QStringLiteral("4"));
    add(kPaper, QStringLiteral("1"));
    m_confirmFlag = 1;
    QSignalSpy moved(m_editor.get(), &OrderEditor::currentRowMoved);
    m_prompts->removalAnswer = RemovalAnswer(answer);

    m_editor->removeLine(2);

    QCOMPARE(m_prompts->removalNames, QStringList{QStringLiteral("Ручка синяя")});
    QCOMPARE(m_grid->grid().rowCount(), removed ? 3 : 4);
    QCOMPARE(m_grid->grid().cell(kNameColumn, 2),
             removed ? QStringLiteral("Бумага А4") : QStringLiteral("Ручка синяя"));
    QCOMPARE(m_total, removed ? QStringLiteral("451,5") : QStringLiteral("500,5"));
    // The line that took the removed one's place is current.
    QCOMPARE(moved.size(), removed ? 1 : 0);
    if (removed)
        QCOMPARE(moved.at(0).at(0).toInt(), 2);
    verifySaved();
}

void OrderTest::removeLastLine()
{
    add(kPaper, QStringLiteral("2"));
    add(kPen, QStringLiteral("4"));
    QSignalSpy moved(m_editor.get(), &OrderEditor::currentRowMoved);

    m_editor->removeLine(2);
    QCOMPARE(moved.at(0).at(0).toInt(), 1);
    m_editor->removeLine(1);
    QCOMPARE(moved.at(1).at(0).toInt(), 0);

    QCOMPARE(m_grid->grid(), emptyOrderGrid());
    QCOMPARE(m_total, QStringLiteral("0"));
    verifySaved();
}

// The titles row is no line: a double click or "Удалить позицию" on it asks nothing and
// changes nothing, and the order is saved all the same.
void OrderTest::titleRowChangesNothing()
{
    add(kPaper, QStringLiteral("2"));
    const TextGrid before = m_grid->grid();
    for (const auto& operation : {std::function<void()>([&] { m_editor->changeQuantity(0); }),
                                  std::function<void()>([&] { m_editor->removeLine(0); })}) {
        QFile::remove(savedOrderPath());
        operation();
        QCOMPARE(m_prompts->quantitySetups.size(), 1);
        QVERIFY(m_prompts->removalNames.isEmpty());
        QCOMPARE(m_grid->grid(), before);
        verifySaved();
    }
}

void OrderTest::clearThenAdd()
{
    add({"1", "Скрепки", "уп", "0,1"}, "1");
    add({"2", "Кнопки", "уп", "0,2"}, "1");
    m_total = QStringLiteral("0,300000000000004"); // whatever rounding the total collected

    m_editor->clear();
    QCOMPARE(m_grid->grid(), emptyOrderGrid());
    QCOMPARE(m_total, QStringLiteral("0"));
    verifySaved();
    QCOMPARE(readLinesCp1251(savedOrderPath()).size(), 8);

    add(kPen, QStringLiteral("4"));
    QCOMPARE(m_grid->grid().rowCount(), 2);
    QCOMPARE(m_grid->grid().cell(kCodeColumn, 1), QStringLiteral("4601"));
    QCOMPARE(m_total, QStringLiteral("49"));
    verifySaved();
}

// A save the system refuses is reported to the caller; the order in memory stays, and the next
// operation saves all of it.
void OrderTest::failedSaveKeepsOrder()
{
    add(kPaper, QStringLiteral("2"));
    QFile profile(m_folder->filePath(QStringLiteral("key.sir")));
    QVERIFY(profile.setPermissions(QFile::ReadOwner));

    m_prompts->quantityAnswer = yes(QStringLiteral("4"));
    QVERIFY_THROWS_EXCEPTION(Error, m_editor->addGoods(kPen));
    QCOMPARE(m_grid->grid().rowCount(), 3);
    QCOMPARE(m_total, QStringLiteral("350"));
    // temp.zak still holds the order of the last save that went through.
    QCOMPARE(loadSavedOrder(savedOrderPath()).rowCount(), 2);

    QVERIFY(profile.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    m_editor->changeQuantity(0);
    verifySaved();
}

void OrderTest::lineBreaksInTextsBecomeBlanks_data()
{
    QTest::addColumn<QString>("breaking"); // put into code, name and unit of the goods
    QTest::addColumn<QString>("shown");    // what the cells hold in its place
    const QString blank = QStringLiteral(" ");
    QTest::newRow("CR") << "\r" << blank;
    QTest::newRow("LF") << "\n" << blank;
    QTest::newRow("CR LF, one line break") << "\r\n" << blank;
    QTest::newRow("LF CR, two") << "\n\r"
                                << "  ";
    QTest::newRow("CR LF twice") << "\r\n\r\n"
                                 << "  ";
    QTest::newRow("TAB") << "\t" << blank;
    QTest::newRow("NUL") << QString(QChar(0)) << blank;
    QTest::newRow("other C0") << "\x01\x0b\x0c\x1b\x1f"
                              << "     ";
    QTest::newRow("DEL") << "\x7f" << blank;
    QTest::newRow("NEL") << QString(QChar(0x85)) << blank;
    QTest::newRow("C1") << QString(QChar(0x80)) + QChar(0x9f) << "  ";
    QTest::newRow("line separator") << QString(QChar::LineSeparator) << blank;
    QTest::newRow("paragraph separator") << QString(QChar::ParagraphSeparator) << blank;
}

// Each cell is one line of temp.zak: a text with a line break would shift every later cell
// at the next start. The texts lose their breaks as they enter the order, so what the order
// shows is what is saved and restored.
void OrderTest::lineBreaksInTextsBecomeBlanks()
{
    QFETCH(QString, breaking);
    QFETCH(QString, shown);
    const Goods goods{QStringLiteral("26") + breaking + QStringLiteral("12"),
                      QStringLiteral("Бумага") + breaking + QStringLiteral("А4"),
                      breaking + QStringLiteral("пач") + breaking, QStringLiteral("150,5")};
    add(goods, QStringLiteral("2"));
    add(kPen, QStringLiteral("4"));

    const QStringList paper{QStringLiteral("26") + shown + QStringLiteral("12"),
                            QStringLiteral("Бумага") + shown + QStringLiteral("А4"),
                            shown + QStringLiteral("пач") + shown,
                            QStringLiteral("2"),
                            QStringLiteral("150,5"),
                            QStringLiteral("301")};
    const QStringList pen{"4601", "Ручка синяя", "шт.", "4", "12,25", "49"};
    QCOMPARE(line(m_grid->grid(), 1), paper);
    QCOMPARE(line(m_grid->grid(), 2), pen);

    // The file: counts, then one line per cell, column by column.
    const QStringList saved = readLinesCp1251(savedOrderPath());
    QCOMPARE(saved.size(), 2 + 6 * 3);
    for (int column = 0; column < kOrderColumnCount; ++column) {
        const QStringList cells = saved.mid(2 + column * 3, 3);
        QCOMPARE(cells,
                 (QStringList{orderColumnTitles().at(column), paper.at(column), pen.at(column)}));
    }
    QVERIFY(!readFileBytes(savedOrderPath()).contains('\t'));

    // A fresh start: every cell back in its place, and the lines work as before.
    TextGridModel restored(loadSavedOrder(savedOrderPath()));
    QCOMPARE(restored.grid(), m_grid->grid());
    QString total = readSavedTotal(m_folder->path() + QLatin1Char('/'));
    QCOMPARE(total, QStringLiteral("350"));
    CurrentItem item;
    int confirmFlag = 0;
    AnsweringPrompts prompts(item, confirmFlag);
    OrderEditor editor(m_folder->path() + QLatin1Char('/'), restored,
                       OrderValues{total, item, confirmFlag}, prompts);
    prompts.quantityAnswer = yes(QStringLiteral("3"));
    editor.changeQuantity(1);
    QCOMPARE(restored.grid().cell(kSumColumn, 1), QStringLiteral("451,5"));
    QCOMPARE(total, QStringLiteral("500,5"));
    QCOMPARE(item.name, paper.at(kNameColumn));
}

QTEST_GUILESS_MAIN(OrderTest)
#include "tst_order.moc"
