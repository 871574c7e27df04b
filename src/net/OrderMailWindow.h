#pragma once

#include "net/AssortmentRequest.h"
#include "order/TextGrid.h"

#include <QList>

namespace kv {

// The order grid as the main window shows it: its cells and its geometry in pixels.
struct ShownOrderGrid
{
    TextGrid cells;
    QList<int> columnWidths;
    int rowHeight = 0;
};

// What the order mail and the assortment request need of the main window, which owns the
// order grid and the request form.
class OrderMailWindow
{
public:
    virtual ~OrderMailWindow() = default;

    virtual ShownOrderGrid shownOrderGrid() const = 0;
    virtual AssortmentRequest assortmentRequest() const = 0;
};

} // namespace kv
