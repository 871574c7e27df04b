#pragma once

#include <QString>

namespace kv {

// Puts a text on the system clipboard as plain text. Returns false, changing nothing, when
// there is no clipboard to write to.
bool copyToClipboard(const QString& text);

} // namespace kv
