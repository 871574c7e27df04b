/*
 * Parses a short date text and hands the date to the overload that compares it.
 */
#include "catalogue/NewGoods.h"

#include "platform/LocaleFormat.h"

namespace kv {

bool isNewGoods(const QString& createDate, const QDate& today, int highlightDays)
{
    if (createDate.isEmpty())
        return false;
    const std::optional<QDate> created = parseShortDate(createDate);
    return created && isNewGoods(*created, today, highlightDays);
}

bool isNewGoods(const QDate& created, const QDate& today, int highlightDays)
{
    // With 7 days on the 20th, the 14th is new, the 13th is not.
    return created.isValid() && created > today.addDays(-static_cast<qint64>(highlightDays));
}

} // namespace kv
