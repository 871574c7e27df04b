/*
 * Builds a file's identity from one stat call, by path or by open descriptor, through the same
 * conversion, so that the two results can be compared.
 */
#include "catalogue/FileIdentity.h"

#include <QFile>

#include <sys/stat.h>

namespace kv {
namespace {

FileIdentity identityOf(const struct stat& info)
{
    FileIdentity identity;
    identity.device = static_cast<std::uint64_t>(info.st_dev);
    identity.inode = static_cast<std::uint64_t>(info.st_ino);
    identity.size = static_cast<std::int64_t>(info.st_size);
#if defined(__linux__)
    // Seconds are widened before the multiplication: 2 s and 5 ns become 2,000,000,005.
    identity.modifiedNs =
        static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
#else
    identity.modifiedNs = static_cast<std::int64_t>(info.st_mtime) * 1'000'000'000;
#endif
    return identity;
}

} // namespace

std::optional<FileIdentity> fileIdentity(const QString& path)
{
    struct stat info
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return identityOf(info);
}

// Follows the open file itself, even after a rename puts another one at its path.
std::optional<FileIdentity> fileIdentity(int descriptor)
{
    struct stat info
    {
    };
    if (::fstat(descriptor, &info) != 0)
        return std::nullopt;
    return identityOf(info);
}

} // namespace kv
