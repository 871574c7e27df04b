#pragma once

#include "platform/Error.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace kv {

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
    // Renames the temporary file over the target without flushing either to disk: only for a
    // file whose new content a journal on disk already holds, made durable later together
    // with its neighbours by syncFileSystem(). Until then a power loss may leave the target
    // old, new or empty.
    void commitUnflushed();

private:
    [[noreturn]] void fail(int errorNumber);
    void closeAndRename();

    QString m_path;
    QByteArray m_finalName;
    QByteArray m_temporaryName;
    int m_fd = -1;
};

// A refused read or write of one file, for a caller that words the failure its own way: the
// file, the step and the system's errno. Its message is unableToWrite(path, errno)'s for a
// write, "Не удалось прочитать файл <path>: <reason>" for a read.
class FileError : public Error
{
public:
    enum class Step
    {
        Read,
        Write
    };
    FileError(Step step, const QString& path, int errorNumber);
    Step step() const { return m_step; }
    const QString& path() const { return m_path; }
    int errorNumber() const { return m_errorNumber; }

private:
    Step m_step;
    QString m_path;
    int m_errorNumber;
};

// A finished file waiting beside its target, complete, flushed to disk and readable by the user
// alone: several can be written first and put in place only once all of them are, so that
// either all arrive or none does. Destroyed before it is put in place, it is removed.
class StagedFile
{
public:
    StagedFile(StagedFile&& other) noexcept;
    StagedFile& operator=(StagedFile&&) = delete;
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;
    ~StagedFile();

    const QString& target() const { return m_target; }
    const QString& path() const { return m_path; }

    // Renames it over the target, whatever is there, keeping its own permissions (unlike
    // replaceFileDurably). Throws FileError (a write of the target).
    void replaceTarget();
    // Puts it in place unless the target's name is taken; when it is, what is there is kept
    // and the staged file removed. True when it was put in place. Throws FileError.
    bool placeWithoutReplacing();

private:
    friend StagedFile copyToTemporaryBeside(const QString& source, const QString& target);
    friend StagedFile writeTemporaryBeside(const QString& target, QByteArrayView bytes);
    StagedFile(QString path, QString target);

    QString m_path; // empty once put in place
    QString m_target;
};

// A copy of the source in a new temporary file beside the target. Throws FileError: a read of
// the source or a write of the target; nothing is left behind then.
StagedFile copyToTemporaryBeside(const QString& source, const QString& target);
// The bytes in a new temporary file beside the target. Throws FileError as the copy does.
StagedFile writeTemporaryBeside(const QString& target, QByteArrayView bytes);

// Renames a finished file to the target unless that name is taken by anything, a dangling
// link included: a file that appears meanwhile (another copy of the program, another export)
// is never replaced. False when the name is taken; both files are then as they were. Throws
// FileError (a write of the target) when the system refuses; the finished file stays.
bool placeWithoutReplacing(const QString& finished, const QString& target);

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

// Flushes everything written to the file system that holds path (its files' contents and the
// renames in its folders) in one call. Throws unableToWrite(path).
void syncFileSystem(const QString& path);

// Removes the file and makes the removal durable; a file that is not there is no error.
// Throws unableToWrite(path) when the system refuses.
void removeFileDurably(const QString& path);

// True for the six letters and digits that mkstemp and QTemporaryFile put in place of XXXXXX.
bool isTemporaryFill(QStringView text);
// True when name is that of a temporary the writers here make beside the file targetName
// ("<targetName>.tmp-XXXXXX"): what a write that was killed leaves behind.
bool isTemporaryNameOf(const QString& name, const QString& targetName);

} // namespace kv
