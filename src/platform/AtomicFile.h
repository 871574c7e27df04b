#pragma once

#include <QByteArray>
#include <QString>

namespace kv {

// Replaces the file with the bytes so that a crash or a full disk leaves either the old
// file or the new one, never a torn one: temporary file beside the target, flushed to
// disk, renamed over it. Throws Error "Unable to write to <path>" when the system refuses.
void writeFileAtomically(const QString& path, const QByteArray& bytes);

} // namespace kv
