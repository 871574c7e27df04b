#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace kv {

// The labels of the price-tier box, in its order: "РОЗНИЦА" to "ОПТ 1".
QStringList priceTierLabels();
// The price field a label selects ("ОПТ 3" -> "Price04"). Exact and case-sensitive: any other
// text selects nothing.
std::optional<QString> priceTierField(const QString& label);

} // namespace kv
