/*
 * Changes the order held in the grid model and the shared total, driven by the user's answers. An
 * operation copies the chosen goods or line into the shared current item, asks through the
 * prompts, reads the typed quantity back from that item, and works out the new sums as text. Only
 * then does it touch the grid and total, and save() ends it. Since the total moves by differences,
 * a line's stored sum must be exactly what was added for it.
 */
#include "order/OrderEditor.h"

#include "order/OrderGrid.h"
#include "order/OrderPrompts.h"
#include "order/SavedOrder.h"
#include "order/TextGridModel.h"
#include "platform/LocaleFormat.h"

#include <algorithm>

namespace kv {
namespace {

QString product(const QString& quantity, const QString& price)
{
    return formatNumber(parseNumber(quantity) * parseNumber(price));
}

QString sum(const QString& left, const QString& right)
{
    return formatNumber(parseNumber(left) + parseNumber(right));
}

QString difference(const QString& left, const QString& right)
{
    return formatNumber(parseNumber(left) - parseNumber(right));
}

} // namespace

OrderEditor::OrderEditor(QString dataDir, TextGridModel& grid, OrderValues values,
                         OrderPrompts& prompts, QObject* parent)
    : QObject(parent), m_dataDir(std::move(dataDir)), m_grid(grid), m_values(values),
      m_prompts(prompts)
{
}

void OrderEditor::addGoods(const Goods& goods)
{
    // This must come before the prompt: the dialog leaves its quantity in the same item, and the
    // price checks below adjust the copy, not the goods.
    takeGoods(goods);
    // Goods without a price, or with a price that is no number, are ordered at price 0, as
    // the distributor prices such goods itself; the line then converts like any other.
    CurrentItem& item = m_values.currentItem;
    if (goods.price.isEmpty()) {
        item.price = QStringLiteral("0");
    } else if (!readNumber(goods.price)) {
        m_prompts.tell(QStringLiteral("Цена товара в прайс-листе не читается как число: «%1». "
                                      "Товар можно выписать по цене 0.")
                           .arg(goods.price));
        item.price = QStringLiteral("0");
    }
    const bool answered = m_prompts.askQuantity(QuantityFieldSetup{true, QStringLiteral("1")});
    // Emitted whether or not the dialog was answered, so closing it still lets the grid take mouse
    // input.
    Q_EMIT gridEnabled();
    if (answered) {
        if (parseInteger(item.quantity) < 1) {
            m_prompts.tell(QStringLiteral("Введите количество"));
        } else {
            // Every conversion is done before the order changes, so a failing one leaves it
            // as it was.
            const QString lineSum = product(item.quantity, item.price);
            const QString total = sum(lineSum, m_values.total);
            m_grid.appendRow({item.code, item.name, item.unit, item.quantity, item.price, lineSum});
            setTotal(total);
        }
    }
    save();
}

void OrderEditor::changeQuantity(int row)
{
    if (isOrderLine(row)) {
        const TextGrid& grid = m_grid.grid();
        CurrentItem& item = m_values.currentItem;
        item.price = grid.cell(kPriceColumn, row);
        item.code = grid.cell(kCodeColumn, row);
        item.name = grid.cell(kNameColumn, row);
        item.unit = grid.cell(kUnitColumn, row);
        const QuantityFieldSetup setup{false, grid.cell(kQuantityColumn, row)};
        if (m_prompts.askQuantity(setup)) {
            const int quantity = parseInteger(item.quantity);
            const QString withoutLine = difference(m_values.total, grid.cell(kSumColumn, row));
            if (quantity != 0) {
                const QString lineSum = product(item.quantity, item.price);
                const QString total = sum(lineSum, withoutLine);
                m_grid.setCell(kQuantityColumn, row, item.quantity);
                m_grid.setCell(kSumColumn, row, lineSum);
                setTotal(total);
            } else {
                setTotal(withoutLine);
                deleteRow(row);
            }
        }
    }
    save();
}

void OrderEditor::removeLine(int row)
{
    if (isOrderLine(row)) {
        m_values.currentItem.name = m_grid.grid().cell(kNameColumn, row);
        // An answered dialog is not enough: the shared flag must also be 1, so any other value
        // keeps the line.
        if (m_prompts.askRemoval() && m_values.confirmFlag == 1) {
            // The line's sum has to be read while the row still exists, and a sum that does not
            // convert throws here with the line still in place.
            setTotal(difference(m_values.total, m_grid.grid().cell(kSumColumn, row)));
            deleteRow(row);
        }
    }
    save();
}

void OrderEditor::clear()
{
    m_grid.keepFirstRowOnly();
    setTotal(QStringLiteral("0"));
    save();
}

void OrderEditor::takeGoods(const Goods& goods)
{
    CurrentItem& item = m_values.currentItem;
    item.price = goods.price;
    item.code = goods.code;
    item.name = goods.name;
    item.unit = goods.unit;
}

void OrderEditor::setTotal(const QString& total)
{
    // total is a reference into the shared state, so this writes the value other holders of it
    // see, before listeners are told.
    m_values.total = total;
    Q_EMIT totalShown(total);
}

// The line that takes the removed line's place is current afterwards, or the new last row
// when the last line went.
void OrderEditor::deleteRow(int row)
{
    m_grid.removeRow(row);
    // The row count is already the reduced one. Of rows 0 to 3, removing row 3 selects row 2,
    // while removing row 1 selects row 1; removing the only line selects the title row.
    Q_EMIT currentRowMoved(std::min(row, m_grid.grid().rowCount() - 1));
}

bool OrderEditor::isOrderLine(int row) const
{
    // Also turns away -1 and rows past the end, so callers may pass a view's row unchecked.
    return row >= 1 && row < m_grid.grid().rowCount();
}

void OrderEditor::save()
{
    saveOrder(m_dataDir, m_grid.grid(), m_values.total);
}

} // namespace kv
