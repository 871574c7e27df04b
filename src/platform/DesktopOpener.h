#pragma once

#include <QString>

namespace kv {

// Opens a file or a folder in the program the desktop has for it. True when the desktop took
// it; false when it has no program for it or the program did not start, so the caller can say
// so instead of leaving the user with nothing on the screen.
bool openInDesktop(const QString& path);

} // namespace kv
