/*
 * Builds the catalogue's errors and leaves throwing them to the caller.
 */
#include "catalogue/CatalogueErrors.h"

#include <QFileInfo>

namespace kv {

Error tableOpenError(const QString& path, const QString& reason)
{
    // One arg call fills both places, so a "%2" in the file name stays text.
    return Error(QStringLiteral("Не удалось открыть таблицу «%1»: %2")
                     .arg(QFileInfo(path).fileName(), reason));
}

Error fieldNotFound(const QString& name)
{
    return Error(QStringLiteral("Поле «%1» не найдено").arg(name));
}

} // namespace kv
