#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace kv {

class Error;

// The error of a write the system refused: "Unable to write to <path>".
Error unableToWrite(const QString& path);

// Writes a file that must survive so that a crash or a full disk leaves either the old file or
// the new one, never a torn one: the bytes go to a temporary file beside the target, which
// commit() flushes to disk and renames over it. A writer destroyed before commit() removes its
// temporary file and leaves the target as it was. Every failure throws unableToWrite(path).
class AtomicFileWriter
{
public:
    explicit AtomicFileWriter(const QString& path);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    void write(QByteArrayView bytes);
    void commit();

private:
    [[noreturn]] void fail();

    QString m_path;
    QByteArray m_finalName;
    QByteArray m_temporaryName;
    int m_fd = -1;
};

// Throws unableToWrite(target) when a replacement of the target would be refused (a folder, a
// read-only file), so a caller replacing several files can find out before it starts.
void requireReplaceable(const QString& target);

// Puts a finished file (written beside the target) in place of the target as commit() does:
// flushed to disk, given the old target's permissions, renamed over it. Throws
// unableToWrite(target); the target is then as it was.
void replaceFileDurably(const QString& finished, const QString& target);

// The whole file at once through an AtomicFileWriter.
void writeFileAtomically(const QString& path, const QByteArray& bytes);

} // namespace kv
