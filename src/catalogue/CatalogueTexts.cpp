#include "catalogue/CatalogueTexts.h"

namespace kv {

QString goodsStatusText(const QString& code, const QString& name)
{
    return code + QStringLiteral("  ") + name;
}

QString goodsCopyText(const QString& code, const QString& name, const QString& price)
{
    return code + QStringLiteral(" | ") + name + QStringLiteral(" | цена - ") + price +
           QStringLiteral(" руб.");
}

} // namespace kv
