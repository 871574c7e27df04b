/*
 * Joins goods values and error reasons into fixed Russian wording, to be shown or copied; the
 * arguments go in as given, neither trimmed nor checked.
 */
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

QString catalogueReopenedText()
{
    return QStringLiteral("Прайс-лист изменился, пока программа работала: каталог открыт "
                          "заново. Выберите товар ещё раз.");
}

QString catalogueUnreadableText(const QString& reason)
{
    // With a single arg() call, a %1 inside the reason itself stays as it is.
    return QStringLiteral("Прайс-лист изменился, пока программа работала, и не читается.\n%1\n"
                          "Загрузите прайс-лист кнопкой \"Загрузить прайс\".")
        .arg(reason);
}

} // namespace kv
