#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace kv {

// What tells one version of a file from another: the price-list update puts a new table in
// place by rename (a new inode) or rewrites it (a new size or modification time).
struct FileIdentity
{
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;

    bool operator==(const FileIdentity&) const = default;
};

// Identity of the file at a path now; nullopt when there is none.
std::optional<FileIdentity> fileIdentity(const QString& path);
// Identity of an open file.
std::optional<FileIdentity> fileIdentity(int descriptor);

} // namespace kv
