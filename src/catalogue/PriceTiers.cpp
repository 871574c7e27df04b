/*
 * Maps a label to a price field by its place in one list, so reordering the labels changes the
 * fields they select.
 */
#include "catalogue/PriceTiers.h"

namespace kv {

QStringList priceTierLabels()
{
    return {QStringLiteral("РОЗНИЦА"), QStringLiteral("ОПТ 5"), QStringLiteral("ОПТ 4"),
            QStringLiteral("ОПТ 3"),   QStringLiteral("ОПТ 2"), QStringLiteral("ОПТ 1")};
}

std::optional<QString> priceTierField(const QString& label)
{
    const qsizetype tier = priceTierLabels().indexOf(label);
    if (tier < 0)
        return std::nullopt;
    // Place 0 gives Price01, place 5 Price06.
    return QStringLiteral("Price%1").arg(tier + 1, 2, 10, QLatin1Char('0'));
}

} // namespace kv
