#pragma once

#include <QString>

namespace kv {

// Inflates the archive, one zlib stream (RFC 1950), into the table file (created or emptied),
// in 1024-byte blocks, never holding either whole in memory. Bytes after the end of the
// stream are ignored. Throws Error when the archive cannot be read, the table cannot be
// written, or the stream is damaged or ends early (the table file is then incomplete: callers
// inflate into a temporary file).
void UnpackArchive(const QString& archivePath, const QString& tablePath);

} // namespace kv
