#pragma once

#include <QDate>
#include <QString>

namespace kv::demo {

struct DemoPriceOptions
{
    int rows = 3000;
    QDate today = QDate::currentDate();
    unsigned seed = 1;
};

// Writes a realistic price list as a dBASE III table in cp866 (language driver 0x26):
// the fields of the catalogue, a few dozen categories, some goods dated within the last
// 90 days, some without a price in one tier. Throws kv::Error when the file cannot be written.
void writeDemoPriceList(const QString& path, const DemoPriceOptions& options);

} // namespace kv::demo
