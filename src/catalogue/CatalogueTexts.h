#pragma once

#include <QString>

namespace kv {

// The status bar's text for the current goods: code, two spaces, name.
QString goodsStatusText(const QString& code, const QString& name);
// The combined copy of code, name and price: "code | name | цена - price руб.".
QString goodsCopyText(const QString& code, const QString& name, const QString& price);

// Told when the goods of a double click could not be read because the price table changed
// under the catalogue, and the catalogue has been opened again from the file as it is now.
QString catalogueReopenedText();
// Told when the price table changed under the catalogue and no longer opens; reason is the
// reader's error.
QString catalogueUnreadableText(const QString& reason);

} // namespace kv
