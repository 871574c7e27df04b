#pragma once

#include <QString>

namespace kv {

// Goods as the order takes them from the catalogue: code, name, unit and the price text
// (empty for goods without a price).
struct Goods
{
    QString code;
    QString name;
    QString unit;
    QString price;
};

// The goods being ordered or edited: the quantity dialog shows them and writes the quantity.
struct CurrentItem
{
    QString code;
    QString name;
    QString unit;
    QString price;
    QString quantity;
};

} // namespace kv
