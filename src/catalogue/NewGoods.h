#pragma once

#include <QDate>
#include <QString>

namespace kv {

// Goods count as new when their CreateDate (the engine's short date text) is later than
// today minus highlightDays. An empty date, or one that is not a date, is never new.
bool isNewGoods(const QString& createDate, const QDate& today, int highlightDays);
// The same for the date itself; an invalid date (an empty one) is never new.
bool isNewGoods(const QDate& created, const QDate& today, int highlightDays);

} // namespace kv
