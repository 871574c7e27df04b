#include "platform/AtomicFile.h"

#include "platform/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv {
namespace {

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
        replaced.mode = old.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        replaced.mode = 0666 & ~mask;
    }
    return replaced;
}

} // namespace

Error unableToWrite(const QString& path)
{
    return Error(QStringLiteral("Unable to write to %1").arg(QDir::toNativeSeparators(path)));
}

Error unableToWrite(const QString& path, int errorNumber)
{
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
    const ReplacedFile target = replacedFile(path);
    m_finalName = target.name;
    m_temporaryName = m_finalName + ".tmp-XXXXXX";
    m_fd = ::mkostemp(m_temporaryName.data(), O_CLOEXEC);
    if (m_fd < 0)
        throw unableToWrite(m_path, errno);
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
    const char* data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(m_fd, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            fail(errno);
        }
        data += written;
        left -= written;
    }
}

void AtomicFileWriter::commit()
{
    // A file system may report a full disk only at fsync or close: either failing is a failed
    // write, never a success.
    int failure = ::fsync(m_fd) == 0 ? 0 : errno;
    if (::close(m_fd) != 0 && failure == 0)
        failure = errno;
    m_fd = -1;
    if (failure == 0 && ::rename(m_temporaryName.constData(), m_finalName.constData()) != 0)
        failure = errno;
    if (failure != 0) {
        ::unlink(m_temporaryName.constData());
        throw unableToWrite(m_path, failure);
    }
    syncFolder(m_finalName);
}

void AtomicFileWriter::fail(int errorNumber)
{
    ::close(m_fd);
    m_fd = -1;
    ::unlink(m_temporaryName.constData());
    throw unableToWrite(m_path, errorNumber);
}

void requireReplaceable(const QString& target)
{
    replacedFile(target);
}

void replaceFileDurably(const QString& finished, const QString& target)
{
    const ReplacedFile replaced = replacedFile(target);
    const QByteArray source = QFile::encodeName(finished);
    const int fd = ::open(source.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        throw unableToWrite(target, errno);
    int failure = ::fchmod(fd, replaced.mode) == 0 && ::fsync(fd) == 0 ? 0 : errno;
    if (::close(fd) != 0 && failure == 0)
        failure = errno;
    if (failure == 0 && ::rename(source.constData(), replaced.name.constData()) != 0)
        failure = errno;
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
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw unableToWrite(path, errno);
    int failure = ::fsync(fd) == 0 ? 0 : errno;
    if (::close(fd) != 0 && failure == 0)
        failure = errno;
    if (failure != 0)
        throw unableToWrite(path, failure);
}

void removeFileDurably(const QString& path)
{
    const QByteArray name = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    if (::unlink(name.constData()) != 0) {
        if (errno == ENOENT)
            return;
        throw unableToWrite(path, errno);
    }
    syncFolder(name);
}

} // namespace kv
