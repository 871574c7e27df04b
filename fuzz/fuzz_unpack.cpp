// The archive inflater, checked against zlib's own one-call uncompress(): both accept exactly
// the same archives and give the same table; a refused archive is a kv::Error, never anything
// else. Half of the inputs are taken as they are; the other half are a table that is packed
// here first (repeated, so that tables cross the 1024-byte steps and the size bound), then
// perhaps cut short or changed in one byte, so that valid and nearly valid archives are met
// as often as garbage.
#include "net/UnpackArchive.h"
#include "platform/Error.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <zlib.h>

namespace {

// Small, so that the fuzzer also meets archives that inflate beyond the bound.
constexpr qint64 kLimit = 1 << 20;

void check(const QByteArray& archiveBytes)
{
    QByteArray bytes = archiveBytes;
    QBuffer archive(&bytes);
    archive.open(QIODevice::ReadOnly);
    QByteArray table;
    QBuffer tableDevice(&table);
    tableDevice.open(QIODevice::WriteOnly);
    bool accepted = true;
    try {
        kv::inflateArchive(archive, QStringLiteral("fuzz.arc"), tableDevice,
                           QStringLiteral("fuzz.dbf"), kLimit);
    } catch (const kv::Error& error) {
        if (error.message().isEmpty())
            std::abort();
        accepted = false;
    }
    if (table.size() > kLimit)
        std::abort();

    static std::vector<Bytef> expected(size_t(kLimit) + 1);
    uLongf expectedLength = uLongf(expected.size());
    uLong sourceLength = uLong(archiveBytes.size());
    const int result =
        uncompress2(expected.data(), &expectedLength,
                    reinterpret_cast<const Bytef*>(archiveBytes.constData()), &sourceLength);
    const bool reference = result == Z_OK && expectedLength <= uLongf(kLimit);
    if (accepted != reference)
        std::abort();
    if (accepted && (uLongf(table.size()) != expectedLength ||
                     std::memcmp(table.constData(), expected.data(), expectedLength) != 0))
        std::abort();
}

QByteArray packed(const uint8_t* data, size_t size)
{
    // First byte: level (0-9) and how often the table repeats (1 to 256 times); the next
    // four: where to cut or change the archive; then the table.
    if (size < 5)
        return {};
    const int level = (data[0] >> 1) % 10;
    const int repeats = 1 << ((data[0] >> 5) + (data[1] & 1));
    quint32 position = 0;
    std::memcpy(&position, data + 1, sizeof position);
    const QByteArray once(reinterpret_cast<const char*>(data + 5), qsizetype(size - 5));
    const QByteArray table = once.repeated(repeats);
    QByteArray archive(qsizetype(compressBound(uLong(table.size()))), Qt::Uninitialized);
    uLongf length = uLongf(archive.size());
    if (compress2(reinterpret_cast<Bytef*>(archive.data()), &length,
                  reinterpret_cast<const Bytef*>(table.constData()), uLong(table.size()),
                  level) != Z_OK)
        std::abort();
    archive.truncate(qsizetype(length));
    const qsizetype at = qsizetype((position >> 2) % quint32(archive.size() + 1));
    switch (position & 3) {
    case 1:
        archive.truncate(at);
        break;
    case 2:
        if (at < archive.size())
            archive[at] = char(archive[at] ^ (1 << (position >> 29)));
        break;
    default:
        break;
    }
    return archive;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0 && (data[0] & 1))
        check(packed(data, size));
    else
        check(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    return 0;
}
