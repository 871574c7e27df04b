#pragma once

#include "order/CurrentItem.h"

#include <QObject>
#include <QString>

namespace kv {

class OrderPrompts;
class TextGridModel;

// The parts of the shared run-time state the order operations work on.
struct OrderValues
{
    QString& total;
    CurrentItem& currentItem;
    int& confirmFlag;
};

// The four operations that change the order: add goods, change a line's quantity, remove a
// line, clear. The total is carried step by step, never recomputed from the lines, and each
// operation ends by saving the order, even when nothing changed. A text that does not convert
// to a number stops the operation with Error before anything of the order has changed, and
// nothing is saved then. A dialog closed without an answer changes nothing.
class OrderEditor : public QObject
{
    Q_OBJECT
public:
    // dataDir: where the order is saved, with a trailing separator.
    OrderEditor(QString dataDir, TextGridModel& grid, OrderValues values, OrderPrompts& prompts,
                QObject* parent = nullptr);

    // A catalogue row: asks for a quantity (1 to start with) and adds a line of quantity ×
    // price. Goods without a price, or whose price is no number (said first), are added at
    // price 0.
    void addGoods(const Goods& goods);
    // The quantity of line `row`; 0 removes the line. Row 0 (the titles) changes nothing.
    void changeQuantity(int row);
    // Removes line `row` once the user confirms. Row 0 (the titles) changes nothing.
    void removeLine(int row);
    void clear();

Q_SIGNALS:
    // The order grid starts taking mouse input.
    void gridEnabled();
    void totalShown(const QString& total);
    // After a removal: the row the grid's selection belongs on.
    void currentRowMoved(int row);

private:
    void takeGoods(const Goods& goods);
    void setTotal(const QString& total);
    void deleteRow(int row);
    bool isOrderLine(int row) const;
    void save();

    QString m_dataDir;
    TextGridModel& m_grid;
    OrderValues m_values;
    OrderPrompts& m_prompts;
};

} // namespace kv
