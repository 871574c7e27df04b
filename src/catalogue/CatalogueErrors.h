#pragma once

#include "platform/Error.h"

#include <QString>

namespace kv {

// "Не удалось открыть таблицу «file»: reason", file being the file name of the table's path.
Error tableOpenError(const QString& path, const QString& reason);
// "Поле «name» не найдено"
Error fieldNotFound(const QString& name);

} // namespace kv
