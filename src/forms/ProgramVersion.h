#pragma once

#include <QString>

namespace kv {

// The version as the main window's caption and the About window show it.
inline QString programVersionText()
{
    return QStringLiteral("версия 1.3 RC 1");
}

} // namespace kv
