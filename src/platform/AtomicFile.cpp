/*
 * Puts file contents in place by filling a temporary file in the target's own folder, flushing it
 * and renaming it over the target's name. AtomicFileWriter does this for one file and takes over
 * the old file's permissions through replacedFile(). stageBeside() instead yields a StagedFile
 * that waits with its private permissions until it is renamed. Both delete the temporary when they
 * are destroyed before the rename. System calls report through errno, which is captured before
 * clean-up calls can change it and then turned into an Error or a FileError.
 */
#include "platform/AtomicFile.h"

#include "platform/Error.h"
#include "platform/TextCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace kv {
namespace {

// Takes the file's name, not the folder's. A rename or removal changes the folder's entries, which
// an fsync of the file itself need not flush. Failures are ignored because the change has already
// taken place.
void syncFolder(const QByteArray& file)
{
    // Makes the rename itself durable; a folder that cannot be opened only loses that.
    const QByteArray folder = QFile::encodeName(QFileInfo(QFile::decodeName(file)).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

struct ReplacedFile
{
    QByteArray name;
    mode_t mode = 0;
};

// The file a replacement goes to, and the permissions the replacement gets: the old file's,
// or those of a new file.
ReplacedFile replacedFile(const QString& path)
{
    const QFileInfo target(path);
    // A link stays a link: the file it points to is the one replaced.
    ReplacedFile replaced;
    // canonicalFilePath() is empty for a file that does not exist, so a new file goes by its
    // absolute path.
    replaced.name =
        QFile::encodeName(target.exists() ? target.canonicalFilePath() : target.absoluteFilePath());
    struct stat old
    {
    };
    if (::stat(replaced.name.constData(), &old) == 0) {
        // A read-only file stays refused, as it would be for a write in place. The mode bits
        // are looked at too, because the superuser passes every access check.
        if (S_ISDIR(old.st_mode) || (old.st_mode & 0222) == 0 ||
            ::access(replaced.name.constData(), W_OK) != 0)
            throw unableToWrite(path);
        // Drops the file type and keeps the permission, set-id and sticky bits: 0100644 becomes
        // 0644.
        replaced.mode = old.st_mode & 07777;
    } else {
        // umask can only be read by setting it, so it is put back at once. With a mask of 022 a
        // new file gets 0666 & ~022 = 0644, as an ordinary creation would give it.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        replaced.mode = 0666 & ~mask;
    }
    return replaced;
}

// Writes all the bytes; 0, or the errno of the failure.
int writeAll(int fd, const char* data, qsizetype size)
{
    // One write may take only part of the bytes: if 4 of 10 are taken, the next round offers the
    // remaining 6 from data + 4.
    while (size > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(size));
        if (written < 0) {
            // Interrupted before any byte was taken, so the same bytes are offered again.
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += written;
        size -= written;
    }
    return 0;
}

// A path taken by anything, a dangling link included.
bool pathTaken(const QByteArray& path)
{
    struct stat info
    {
    };
    // lstat looks at the link itself, where stat would follow it and fail when its destination is
    // missing.
    return ::lstat(path.constData(), &info) == 0;
}

// A new temporary file beside the target, readable by the user alone (as mkostemp makes it),
// filled by the producer and flushed to disk. The producer returns 0 or the errno of a failed
// write; a failed read it throws itself. Nothing is left behind on a failure.
template <typename Produce> QString stageBeside(const QString& target, Produce produce)
{
    // The same folder means the same file system, which rename needs. mkostemp writes the chosen
    // letters over the XXXXXX inside this buffer, so name afterwards holds the real file name.
    QByteArray name = QFile::encodeName(target) + ".tmp-XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        throw FileError(FileError::Step::Write, target, errno);
    // Holds the first errno met. Later steps set it only while it is 0, so a close after a failed
    // write cannot hide the real cause.
    int failure = 0;
    try {
        failure = produce(fd);
    } catch (...) {
        ::close(fd);
        ::unlink(name.constData());
        throw;
    }
    if (failure == 0 && ::fsync(fd) != 0)
        failure = errno;
    if (::close(fd) != 0 && failure == 0)
        failure = errno;
    if (failure != 0) {
        ::unlink(name.constData());
        throw FileError(FileError::Step::Write, target, failure);
    }
    return QFile::decodeName(name);
}

} // namespace

FileError::FileError(Step step, const QString& path, int errorNumber)
    : Error(step == Step::Write ? unableToWrite(path, errorNumber).message()
                                : unableToRead(path, qt_error_string(errorNumber)).message()),
      m_step(step), m_path(path), m_errorNumber(errorNumber)
{
}

StagedFile::StagedFile(QString path, QString target)
    : m_path(std::move(path)), m_target(std::move(target))
{
}

// The source's path is emptied so that its destructor does not delete the file that now belongs to
// this object.
StagedFile::StagedFile(StagedFile&& other) noexcept
    : m_path(std::exchange(other.m_path, QString())), m_target(other.m_target)
{
}

StagedFile::~StagedFile()
{
    if (!m_path.isEmpty())
        ::unlink(QFile::encodeName(m_path).constData());
}

void StagedFile::replaceTarget()
{
    const QByteArray target = QFile::encodeName(m_target);
    if (::rename(QFile::encodeName(m_path).constData(), target.constData()) != 0)
        throw FileError(FileError::Step::Write, m_target, errno);
    // Cleared only after the rename succeeded: until then the destructor must still remove the
    // staged file.
    m_path.clear();
    syncFolder(target);
}

bool StagedFile::placeWithoutReplacing()
{
    if (!kv::placeWithoutReplacing(m_path, m_target))
        return false; // the destructor removes the staged file
    m_path.clear();
    return true;
}

StagedFile copyToTemporaryBeside(const QString& source, const QString& target)
{
    const int in = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        throw FileError(FileError::Step::Read, source, errno);
    // A failed read throws here and names the source, while a failed write is returned so that
    // stageBeside() can report it against the target.
    auto copy = [&](int out) {
        char buffer[64 * 1024];
        for (;;) {
            const ssize_t got = ::read(in, buffer, sizeof buffer);
            if (got == 0)
                return 0;
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                throw FileError(FileError::Step::Read, source, errno);
            }
            if (const int failure = writeAll(out, buffer, got))
                return failure;
        }
    };
    try {
        QString staged = stageBeside(target, copy);
        ::close(in);
        return StagedFile(std::move(staged), target);
    } catch (...) {
        ::close(in);
        throw;
    }
}

StagedFile writeTemporaryBeside(const QString& target, QByteArrayView bytes)
{
    return StagedFile(
        stageBeside(target, [bytes](int fd) { return writeAll(fd, bytes.data(), bytes.size()); }),
        target);
}

bool placeWithoutReplacing(const QString& finished, const QString& target)
{
    const QByteArray from = QFile::encodeName(finished);
    const QByteArray to = QFile::encodeName(target);
    // RENAME_NOREPLACE makes the check and the rename one step in the kernel, so no file can
    // appear between them.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) != 0) {
        const int error = errno;
        if (error == EEXIST)
            return false;
        // A file system that cannot refuse to replace: the check just before is the best there
        // is.
        if (error != EINVAL && error != ENOSYS)
            throw FileError(FileError::Step::Write, target, error);
        if (pathTaken(to))
            return false;
        if (::rename(from.constData(), to.constData()) != 0)
            throw FileError(FileError::Step::Write, target, errno);
    }
    syncFolder(to);
    return true;
}

Error unableToWrite(const QString& path)
{
    return Error(QStringLiteral("Unable to write to %1").arg(QDir::toNativeSeparators(path)));
}

Error unableToWrite(const QString& path, int errorNumber)
{
    // EDQUOT is the user's quota running out, which calls for the same remedy as a full disk.
    if (errorNumber == ENOSPC || errorNumber == EDQUOT)
        return Error(QStringLiteral("Недостаточно места на диске: файл %1 не записан.")
                         .arg(QDir::toNativeSeparators(path)));
    if (errorNumber == EFBIG)
        return Error(QStringLiteral("Превышен допустимый для пользователя размер файла: файл %1 "
                                    "не записан.")
                         .arg(QDir::toNativeSeparators(path)));
    return unableToWrite(path);
}

void ignoreFileSizeLimitSignal()
{
    std::signal(SIGXFSZ, SIG_IGN);
}

AtomicFileWriter::AtomicFileWriter(const QString& path) : AtomicFileWriter(path, path) {}

AtomicFileWriter::AtomicFileWriter(const QString& path, const QString& reportedAs)
    : m_path(reportedAs)
{
    // Comes before the temporary is created, so a refused target leaves nothing to clean up.
    const ReplacedFile target = replacedFile(path);
    m_finalName = target.name;
    m_temporaryName = m_finalName + ".tmp-XXXXXX";
    m_fd = ::mkostemp(m_temporaryName.data(), O_CLOEXEC);
    if (m_fd < 0)
        throw unableToWrite(m_path, errno);
    // mkostemp made the file private; fchmod is not subject to the umask, so the mode worked out
    // earlier is applied exactly. If it fails, fail() must clean up itself, because the destructor
    // does not run for a constructor that throws.
    if (::fchmod(m_fd, target.mode) != 0)
        fail(errno);
}

AtomicFileWriter::~AtomicFileWriter()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        ::unlink(m_temporaryName.constData());
    }
}

void AtomicFileWriter::write(QByteArrayView bytes)
{
    if (const int failure = writeAll(m_fd, bytes.data(), bytes.size()))
        fail(failure);
}

void AtomicFileWriter::commit()
{
    // A file system may report a full disk only at fsync or close: either failing is a failed
    // write, never a success.
    if (::fsync(m_fd) != 0)
        fail(errno);
    closeAndRename();
    syncFolder(m_finalName);
}

void AtomicFileWriter::commitUnflushed()
{
    closeAndRename();
}

void AtomicFileWriter::closeAndRename()
{
    int failure = ::close(m_fd) == 0 ? 0 : errno;
    // Linux releases the descriptor even when close reports an error, so it is forgotten either
    // way and the destructor cannot close a number that may have been reused.
    m_fd = -1;
    if (failure == 0 && ::rename(m_temporaryName.constData(), m_finalName.constData()) != 0)
        failure = errno;
    if (failure != 0) {
        ::unlink(m_temporaryName.constData());
        throw unableToWrite(m_path, failure);
    }
}

// Takes the errno as an argument because the close and unlink below may overwrite it. With m_fd at
// -1 the destructor has nothing left to do.
void AtomicFileWriter::fail(int errorNumber)
{
    ::close(m_fd);
    m_fd = -1;
    ::unlink(m_temporaryName.constData());
    throw unableToWrite(m_path, errorNumber);
}

void requireReplaceable(const QString& target)
{
    // Only the exception matters; the name and mode are discarded.
    replacedFile(target);
}

void replaceFileDurably(const QString& finished, const QString& target)
{
    const ReplacedFile replaced = replacedFile(target);
    const QByteArray source = QFile::encodeName(finished);
    const int fd = ::open(source.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        throw unableToWrite(target, errno);
    // The mode is set before the fsync so that it is flushed with the contents. The chain stops at
    // the first failure, whose errno is the one kept.
    int failure = ::fchmod(fd, replaced.mode) == 0 && ::fsync(fd) == 0 ? 0 : errno;
    if (::close(fd) != 0 && failure == 0)
        failure = errno;
    if (failure == 0 && ::rename(source.constData(), replaced.name.constData()) != 0)
        failure = errno;
    // The finished file is left where it is for the caller, unlike the temporaries made here.
    if (failure != 0)
        throw unableToWrite(target, failure);
    syncFolder(replaced.name);
}

void writeFileAtomically(const QString& path, const QByteArray& bytes)
{
    writeFileAtomically(path, bytes, path);
}

void writeFileAtomically(const QString& path, const QByteArray& bytes, const QString& reportedAs)
{
    AtomicFileWriter writer(path, reportedAs);
    writer.write(bytes);
    writer.commit();
}

void syncFileToDisk(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    // A read-only descriptor is enough: fsync flushes the file's data whichever descriptor wrote
    // it.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw unableToWrite(path, errno);
    int failure = ::fsync(fd) == 0 ? 0 : errno;
    if (::close(fd) != 0 && failure == 0)
        failure = errno;
    if (failure != 0)
        throw unableToWrite(path, failure);
}

void syncFileSystem(const QString& path)
{
    // The descriptor only tells syncfs which file system is meant, so a folder serves as well as a
    // file.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw unableToWrite(path, errno);
    // syncfs also reports a failed write-back of the file system's files (Linux 5.8 and on).
    int failure = ::syncfs(fd) == 0 ? 0 : errno;
    if (::close(fd) != 0 && failure == 0)
        failure = errno;
    if (failure != 0)
        throw unableToWrite(path, failure);
}

bool isTemporaryFill(QStringView text)
{
    return text.size() == 6 && std::all_of(text.begin(), text.end(), [](QChar character) {
               return character.isDigit() ||
                      (character >= QLatin1Char('a') && character <= QLatin1Char('z')) ||
                      (character >= QLatin1Char('A') && character <= QLatin1Char('Z'));
           });
}

bool isTemporaryNameOf(const QString& name, const QString& targetName)
{
    // For the target "a.txt" the name must have 5 + 5 + 6 = 16 characters, as "a.txt.tmp-Ab12Cd"
    // has. The exact length rules out names with anything more after the fill.
    const QLatin1String infix(".tmp-");
    const QStringView rest = QStringView(name).mid(targetName.size());
    return name.size() == targetName.size() + infix.size() + 6 && name.startsWith(targetName) &&
           rest.startsWith(infix) && isTemporaryFill(rest.mid(infix.size()));
}

void removeFileDurably(const QString& path)
{
    // Made absolute but not resolved, so a link is itself removed and the file it points to stays.
    const QByteArray name = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    if (::unlink(name.constData()) != 0) {
        if (errno == ENOENT)
            return;
        throw unableToWrite(path, errno);
    }
    syncFolder(name);
}

} // namespace kv
