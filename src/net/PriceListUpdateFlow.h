#pragma once

#include <QString>

namespace kv {

class PriceListWindow;
struct TransferSession;

// The price-list update as "ДА" of the question dialog runs it: the proxy and the update server
// read afresh, progress 50 with "Работаю...", the three downloads, then the catalogue closed,
// the new list installed, the status hidden, the new list shown, progress 100, the news shown,
// "Прайс-лист обновлен!" and the news tab blinking. The catalogue is closed only once every
// download has succeeded; an install that fails reopens it. Throws Error for a setting, a
// download or an install that fails, TransferCancelled once the session's control is cancelled.
void updatePriceList(const TransferSession& session, const QString& tableName,
                     const QString& priceColumn, PriceListWindow& window);

} // namespace kv
