#pragma once

#include "order/TextGrid.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace kv {

// What the order document shows: the order grid with its geometry, the heading's texts and
// the moment it is built.
struct OrderDocumentSource
{
    TextGrid cells;
    QList<int> columnWidths; // pixels, one per column
    int rowHeight = 0;       // pixels
    QString organisation;
    QString region;
    QString total;
    QDateTime builtAt;
};

// The order as a small HTML page, line by line: a heading with the organisation, region,
// date and time, a bordered table repeating the grid cell by cell, and a total row. The
// texts go into the markup as they are: the distributor's side reads them so. lines is
// emptied first.
void BuildOrderHtml(const OrderDocumentSource& source, QStringList& lines);

// The document's file, beside the saved order; written in Windows-1251 with CR LF.
inline constexpr auto kOrderDocumentFile = "zakaz.html";

} // namespace kv
