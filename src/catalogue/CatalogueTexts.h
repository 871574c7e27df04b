#pragma once

#include <QString>

namespace kv {

// The status bar's text for the current goods: code, two spaces, name.
QString goodsStatusText(const QString& code, const QString& name);
// The combined copy of code, name and price: "code | name | цена - price руб.".
QString goodsCopyText(const QString& code, const QString& name, const QString& price);

} // namespace kv
