#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace kv {

class Error;

// The error of a write the system refused: "Unable to write to <path>".
Error unableToWrite(const QString& path);
// The same for a refusal with that errno; a full disk (ENOSPC, EDQUOT) says so in words the
// user can act on: "Недостаточно места на диске: файл <path> не записан.", and so does a file
// larger than the system lets this user write (EFBIG).
Error unableToWrite(const QString& path, int errorNumber);

// A write past the user's file-size limit (ulimit -f) would kill the process with SIGXFSZ in
// the middle of a save; ignored, the write fails with EFBIG and is reported like a full disk.
// Called first thing by every program that writes files.
void ignoreFileSizeLimitSignal();

// Writes a file that must survive so that a crash or a full disk leaves either the old file or
// the new one, never a torn one: the bytes go to a temporary file beside the target, which
// commit() flushes to disk and renames over it. A writer destroyed before commit() removes its
// temporary file and leaves the target as it was. Every failure (a short write, a failed
// fsync or close, a full disk) throws unableToWrite(path, errno).
class AtomicFileWriter
{
public:
    explicit AtomicFileWriter(const QString& path);
    // Errors name reportedAs instead of path: for a file the user does not know, written on
    // behalf of one the user does.
    AtomicFileWriter(const QString& path, const QString& reportedAs);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    void write(QByteArrayView bytes);
    void commit();

private:
    [[noreturn]] void fail(int errorNumber);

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
void writeFileAtomically(const QString& path, const QByteArray& bytes, const QString& reportedAs);

// Flushes a finished file to disk, so that a journal may name it. Throws unableToWrite(path).
void syncFileToDisk(const QString& path);

// Removes the file and makes the removal durable; a file that is not there is no error.
// Throws unableToWrite(path) when the system refuses.
void removeFileDurably(const QString& path);

} // namespace kv
