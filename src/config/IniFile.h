#pragma once

#include <QByteArray>
#include <QString>

namespace kv::ini {

// Reads and writes the program's INI files (Windows-1251, CR LF; LF-only lines read too).
// Sections and keys match without regard to case; the value is the text after the first '=',
// trimmed, with one pair of enclosing quotes (" or ') removed, at most 2047 characters.
// A missing or unreadable file, section or key gives the default; reading never fails.
// Only the whole lines within the first MiB of a file are read.
QString readValue(const QString& file, const QString& section, const QString& key,
                  const QString& defaultValue);

// Sets the key, creating the file, the section (appended at the end) or the key (after the
// section's last key) as needed; an existing key is replaced where it stands and every other
// line stays byte for byte. The file is on disk when this returns (atomic replace).
// Throws Error "Unable to write to <path>" when the system refuses.
void writeValue(const QString& file, const QString& section, const QString& key,
                const QString& value);
// The bytes writeValue would write, for a caller that replaces the file its own way.
QByteArray withValue(const QString& file, const QString& section, const QString& key,
                     const QString& value);

} // namespace kv::ini
