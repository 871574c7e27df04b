/*
 * Shows the item held in the shared state, lets the user choose a quantity, and writes that
 * quantity back into the same item. Each new showing reloads the name, code, price and unit, while
 * each change of the quantity field recomputes the sum from the price in the state. Both buttons
 * end the dialog with the accepted result, so the caller learns the answer from the shared state
 * and not from the result code. The texts are checked as a whole number only when "Да" is pressed.
 */
#include "forms/QuantityDialog.h"

#include "forms/DesignedControls.h"
#include "forms/DesignedPlacement.h"
#include "forms/DialogFrame.h"
#include "forms/ErrorHandler.h"
#include "forms/MessageBox.h"
#include "forms/QuantitySpinEdit.h"
#include "forms/SharedState.h"
#include "platform/Error.h"
#include "platform/LocaleFormat.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QStyle>
#include <QTabWidget>
#include <QTextEdit>

namespace kv {
namespace {

constexpr QSize kClientSize(383, 291);
const QColor kNavy(0, 0, 128);

QLabel* caption(const QString& text, const char* name, QWidget* parent, QPoint topLeft)
{
    auto* label = named(new QLabel(text, parent), name);
    label->setFont(designedFont(QStringLiteral("Georgia"), 11, true));
    setTextColour(label, kNavy);
    placeAutoSized(label, topLeft);
    return label;
}

// A text that grows to the right from its designed top-left corner as its content changes.
QLabel* valueText(const char* name, QWidget* parent, const QFont& font, QPoint topLeft)
{
    auto* label = named(new QLabel(parent), name);
    label->setTextFormat(Qt::PlainText); // texts of the price table are shown as written
    label->setFont(font);
    label->move(topLeft);
    return label;
}

// A label outside a layout keeps its old size when its text changes, so a longer price would be
// cut off without the resize. The top-left corner stays where it was.
void setValueText(QLabel* label, const QString& text)
{
    label->setText(text);
    label->resize(label->sizeHint());
}

} // namespace

// Keeps only a reference to the state, which must outlive the dialog.
TForm2::TForm2(SharedState& state, QWidget* parent) : QDialog(parent), m_state(state)
{
    setObjectName(QStringLiteral("Form2"));
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    setUpDialogFrame(*this, QStringLiteral("Выписать товар?"), kClientSize,
                     CaptionButtons::CloseOnly);
    // Must come before the connections: the control pointers have no value until it has run.
    createControls();
    connect(edcol, &QuantitySpinEdit::changed, this, guarded([this] { edcolChange(); }));
    connect(BitBtn1, &QPushButton::clicked, this, guarded([this] { BitBtn1Click(); }));
    connect(BitBtn2, &QPushButton::clicked, this, guarded([this] { BitBtn2Click(); }));
}

void TForm2::createControls()
{
    // The tab control fills the window; its controls sit on it at their designed places,
    // under the one tab.
    TabControl1 = named(new QTabWidget(this), "TabControl1");
    TabControl1->setGeometry(QRect(QPoint(0, 0), kClientSize));
    TabControl1->addTab(new QWidget, QStringLiteral("Выписка..."));
    // The controls are children of the tab control and not of its page, so their coordinates count
    // from the tab control's corner. Being created after the page, they lie above it.
    QWidget* sheet = TabControl1;

    Label1 =
        caption(QStringLiteral("Наименование товара или услуги"), "Label1", sheet, QPoint(8, 28));
    nt1 = named(new QTextEdit(sheet), "nt1");
    nt1->setReadOnly(true);
    nt1->setFrameStyle(QFrame::NoFrame);
    nt1->setLineWrapMode(QTextEdit::WidgetWidth);
    nt1->setGeometry(8, 44, 361, 57);

    Label2 = caption(QStringLiteral("Штрих-код"), "Label2", sheet, QPoint(8, 103));
    shcod1 = named(new QLabel(sheet), "shcod1");
    shcod1->setTextFormat(Qt::PlainText);
    shcod1->setFont(designedFont(QStringLiteral("MS Sans Serif"), 13));
    shcod1->setGeometry(97, 102, 201, 16);

    Label3 = caption(QStringLiteral("Количество"), "Label3", sheet, QPoint(8, 136));
    edcol = named(new QuantitySpinEdit(sheet), "edcol");
    edcol->setFont(designedFont(QStringLiteral("Arial"), 24, true));
    edcol->setGeometry(96, 132, 137, 39);
    {
        // The field's first text is no change the user made.
        const QSignalBlocker quiet(edcol);
        edcol->setText(QStringLiteral("0"));
    }
    ed1 = named(new QLineEdit(QStringLiteral("шт."), sheet), "ed1");
    ed1->setFont(designedFont(QStringLiteral("Arial Black"), 16, true));
    ed1->setReadOnly(true);
    ed1->setFocusPolicy(Qt::NoFocus);
    ed1->setGeometry(240, 138, 57, 23);

    const QFont values = designedFont(QStringLiteral("Arial Black"), 19);
    Label4 = caption(QStringLiteral("Цена"), "Label4", sheet, QPoint(8, 181));
    price1 = valueText("price1", sheet, values, QPoint(64, 175));
    Label5 = caption(QStringLiteral("Сумма"), "Label5", sheet, QPoint(9, 206));
    sum1 = valueText("sum1", sheet, values, QPoint(64, 199));

    BitBtn1 = named(new QPushButton(QStringLiteral("Да"), sheet), "BitBtn1");
    BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogYesButton));
    BitBtn1->setGeometry(208, 204, 73, 41);
    // Enter in the quantity field answers "Да".
    BitBtn1->setDefault(true);
    BitBtn2 = named(new QPushButton(QStringLiteral("Нет"), sheet), "BitBtn2");
    BitBtn2->setIcon(style()->standardIcon(QStyle::SP_DialogNoButton));
    BitBtn2->setGeometry(288, 204, 73, 41);
    // Keeps Enter on "Да" even while "Нет" has the focus; the space bar still presses "Нет".
    BitBtn2->setAutoDefault(false);
    BitBtn2->hide();
    setTabOrder(edcol, BitBtn1);
    setTabOrder(BitBtn1, BitBtn2);
}

// The choice stays in force for later showings until the next call, as showing the dialog does not
// reset it.
void TForm2::setNoButtonVisible(bool visible)
{
    BitBtn2->setVisible(visible);
}

// Goes through the field's change signal, so a text that differs from the present one also updates
// the sum, and a negative one becomes "0".
void TForm2::setQuantity(const QString& quantity)
{
    edcol->setText(quantity);
}

void TForm2::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous show is the window coming back from being minimised, not a new showing.
    if (!event->spontaneous()) {
        // With the old quantity selected, the first digit typed replaces it.
        edcol->setFocus();
        edcol->selectAll();
        runGuarded([this] { FormShow(); });
    }
}

void TForm2::FormShow()
{
    const CurrentItem& item = m_state.currentItem;
    nt1->setPlainText(item.name);
    shcod1->setText(item.code);
    setValueText(price1, item.price);
    ed1->setText(item.unit);
    // Setting the quantity text the field already holds signals no change, so the sum for a new
    // item's price has to be worked out here.
    if (!item.price.isEmpty())
        showSum(edcol->text());
}

// Stepping down from "0" puts "-1" in the field; this handler replaces it with "0", and the nested
// call shows the sum 0. A lone "-" is no number, counts as 0 in the test and stays, but a
// following "5" makes "-5" and turns the field to "0".
void TForm2::edcolChange()
{
    const QString quantity = edcol->text();
    // The field is empty for a moment while a quantity is retyped; the last sum stays on screen
    // until then.
    if (quantity.isEmpty())
        return;
    if (readNumber(quantity).value_or(0) < 0) {
        edcol->setText(QStringLiteral("0")); // runs this handler again for "0"
        return;
    }
    showSum(quantity);
}

// A quantity or price that is no number, such as a lone sign being typed, gives the sum 0.
void TForm2::showSum(const QString& quantity)
{
    // Both factors have to be numbers: quantity 3 with a price read as 12.5 gives 37.5, formatted
    // for display.
    const std::optional<double> count = readNumber(quantity);
    const std::optional<double> price = readNumber(m_state.currentItem.price);
    setValueText(sum1, formatNumber(count && price ? *count * *price : 0));
}

void TForm2::BitBtn1Click()
{
    const QString quantity = edcol->text();
    if (!isWholeQuantity(quantity)) {
        // The dialog stays for the quantity to be put right.
        edcol->setFocus();
        edcol->selectAll();
        return;
    }
    // The text is stored as typed, so "+5" stays "+5". It has to be in the state before accept()
    // lets the caller go on.
    m_state.currentItem.quantity = quantity;
    accept();
}

bool TForm2::isWholeQuantity(const QString& quantity)
{
    // The field lets an empty text through while typing, so it is caught here with a message of
    // its own.
    if (quantity.trimmed().isEmpty()) {
        showMessage(QStringLiteral("Введите количество"));
        return false;
    }
    try {
        // Called only for its exception: the parsed value is dropped, and the text itself is what
        // gets stored.
        parseInteger(quantity);
        return true;
    } catch (const Error& failure) {
        showMessage(failure.message());
        return false;
    }
}

// Answers with quantity "0" and the confirm flag set to 1, which "Да" leaves untouched. The flag
// is set after accept(), yet a caller waiting in exec() still sees it, because exec() returns only
// after this handler has finished.
void TForm2::BitBtn2Click()
{
    m_state.currentItem.quantity = QStringLiteral("0");
    accept();
    m_state.confirmFlag = 1;
}

} // namespace kv
