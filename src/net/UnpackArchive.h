#pragma once

#include "catalogue/DbfTable.h"

#include <QString>
#include <QtGlobal>

class QIODevice;

namespace kv {

// The price archive comes from the network: a tiny archive may claim to inflate to any size,
// so the table it gives is bounded, at the size beyond which the table reader would refuse it
// anyway. A price list of a million goods is about 280 MB.
inline constexpr qint64 kMaxUnpackedTableSize = kMaxTableBytes;

// Inflates the archive, one zlib stream (RFC 1950), into the table file (created or emptied),
// in 256 KB blocks, never holding either whole in memory. Bytes after the end of the
// stream are ignored. Throws Error, naming the file, when the archive cannot be read, the
// table cannot be written, the archive is empty, is not a zlib stream (gzip, raw deflate), is
// damaged (bad data, wrong Adler-32), ends before its stream does, or inflates to more than
// kMaxUnpackedTableSize. The table file is then left incomplete and is not removed: callers
// inflate into a temporary file and replace the table only on success.
void UnpackArchive(const QString& archivePath, const QString& tablePath);
// The same, the messages naming the files as the user knows them: the paths may be those of
// temporary copies.
void UnpackArchive(const QString& archivePath, const QString& archiveName, const QString& tablePath,
                   const QString& tableName);

// The same over open devices, which UnpackArchive uses on its two files; the names are the
// ones the messages give. Reads the archive in large blocks from where it stands and writes
// the inflated bytes to the table in few large writes; stops reading at the end of the stream.
void inflateArchive(QIODevice& archive, const QString& archiveName, QIODevice& table,
                    const QString& tableName, qint64 maxTableSize = kMaxUnpackedTableSize);

} // namespace kv
