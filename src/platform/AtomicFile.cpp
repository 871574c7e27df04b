#include "platform/AtomicFile.h"

#include "platform/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv {
namespace {

bool writeAll(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

void syncFolder(const QByteArray& folder)
{
    // Makes the rename itself durable; a folder that cannot be opened only loses that.
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

void writeFileAtomically(const QString& path, const QByteArray& bytes)
{
    const auto refused = [&path] {
        return Error(QStringLiteral("Unable to write to %1").arg(QDir::toNativeSeparators(path)));
    };
    const QFileInfo target(path);
    // A link stays a link: the file it points to is the one replaced.
    const QString resolved =
        target.exists() ? target.canonicalFilePath() : target.absoluteFilePath();
    const QByteArray finalName = QFile::encodeName(resolved);
    const QByteArray folder = QFile::encodeName(QFileInfo(resolved).absolutePath());

    mode_t mode = 0;
    struct stat old
    {
    };
    if (::stat(finalName.constData(), &old) == 0) {
        // A read-only file stays refused, as it would be for a write in place. The mode bits
        // are looked at too, because the superuser passes every access check.
        if (S_ISDIR(old.st_mode) || (old.st_mode & 0222) == 0 ||
            ::access(finalName.constData(), W_OK) != 0)
            throw refused();
        mode = old.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }

    QByteArray temporaryName = finalName + ".tmp-XXXXXX";
    const int fd = ::mkostemp(temporaryName.data(), O_CLOEXEC);
    if (fd < 0)
        throw refused();
    const bool ok = ::fchmod(fd, mode) == 0 && writeAll(fd, bytes) && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !ok ||
        ::rename(temporaryName.constData(), finalName.constData()) != 0) {
        ::unlink(temporaryName.constData());
        throw refused();
    }
    syncFolder(folder);
}

} // namespace kv
