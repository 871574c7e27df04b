#include "net/UnpackArchive.h"

#include "platform/Error.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>

#include <memory>
#include <zlib.h>

namespace kv {
namespace {

// Each step inflates into what is left of one large block and reads one large block: zlib
// then spends its time inflating rather than setting up calls (a 1024-byte step costs about a
// third more in all), and a 28 MB table takes about a hundred reads and writes.
constexpr qsizetype kReadBlock = 256 * 1024;
constexpr qsizetype kWriteBlock = 256 * 1024;

class Inflater
{
public:
    explicit Inflater(const QString& archiveName)
    {
        // windowBits 15 without the gzip flag: only a zlib header is accepted.
        if (inflateInit2(&m_stream, 15) != Z_OK)
            throw Error(QStringLiteral("Недостаточно памяти, чтобы распаковать архив «%1».")
                            .arg(archiveName));
    }
    ~Inflater() { inflateEnd(&m_stream); }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    z_stream& stream() { return m_stream; }

private:
    z_stream m_stream{};
};

} // namespace

void inflateArchive(QIODevice& archive, const QString& archiveName, QIODevice& table,
                    const QString& tableName, qint64 maxTableSize)
{
    Inflater inflater(archiveName);
    z_stream& stream = inflater.stream();
    const auto input = std::make_unique_for_overwrite<char[]>(kReadBlock);
    const auto output = std::make_unique_for_overwrite<char[]>(kWriteBlock);
    qsizetype pending = 0; // inflated bytes in output, not yet written
    qint64 unpacked = 0;
    qint64 archiveBytes = 0;
    bool inputEnded = false;

    const auto flush = [&] {
        if (pending > 0 && table.write(output.get(), pending) != pending)
            throw Error(QStringLiteral("Не удалось записать таблицу «%1»: %2")
                            .arg(tableName, table.errorString()));
        pending = 0;
    };

    for (;;) {
        if (stream.avail_in == 0 && !inputEnded) {
            const qint64 got = archive.read(input.get(), kReadBlock);
            if (got < 0)
                throw Error(QStringLiteral("Не удалось прочитать архив «%1»: %2")
                                .arg(archiveName, archive.errorString()));
            inputEnded = got == 0;
            archiveBytes += got;
            stream.next_in = reinterpret_cast<Bytef*>(input.get());
            stream.avail_in = static_cast<uInt>(got);
        }
        if (pending == kWriteBlock)
            flush();
        const qsizetype room = kWriteBlock - pending;
        stream.next_out = reinterpret_cast<Bytef*>(output.get() + pending);
        stream.avail_out = static_cast<uInt>(room);
        const int result = inflate(&stream, Z_NO_FLUSH);
        const qsizetype produced = room - static_cast<qsizetype>(stream.avail_out);
        pending += produced;
        unpacked += produced;
        if (unpacked > maxTableSize)
            throw Error(QStringLiteral("Архив «%1» не принят: таблица в нём больше %2 МБ.")
                            .arg(archiveName)
                            .arg(maxTableSize / (1024 * 1024)));

        switch (result) {
        case Z_STREAM_END:
            // Whatever follows the stream is not part of the table.
            flush();
            return;
        case Z_OK:
            break;
        case Z_BUF_ERROR:
            // No progress without more input: only an error once the archive is used up.
            if (!inputEnded)
                break;
            if (archiveBytes == 0)
                throw Error(QStringLiteral("Архив «%1» пуст.").arg(archiveName));
            throw Error(QStringLiteral("Архив «%1» обрывается: он загружен не полностью.")
                            .arg(archiveName));
        case Z_MEM_ERROR:
            throw Error(QStringLiteral("Недостаточно памяти, чтобы распаковать архив «%1».")
                            .arg(archiveName));
        default:
            // Z_DATA_ERROR or Z_NEED_DICT. An error in the two header bytes means another
            // format (gzip, raw deflate); a preset dictionary is a zlib we do not take.
            if (result == Z_NEED_DICT || stream.total_in <= 2)
                throw Error(
                    QStringLiteral("Файл «%1» не является архивом прайс-листа (потоком zlib).")
                        .arg(archiveName));
            throw Error(QStringLiteral("Архив «%1» повреждён.").arg(archiveName));
        }
    }
}

void UnpackArchive(const QString& archivePath, const QString& tablePath)
{
    UnpackArchive(archivePath, QFileInfo(archivePath).fileName(), tablePath,
                  QFileInfo(tablePath).fileName());
}

void UnpackArchive(const QString& archivePath, const QString& archiveName, const QString& tablePath,
                   const QString& tableName)
{
    // Unbuffered: the blocks are already large, another copy through Qt's buffer gains nothing.
    QFile archive(archivePath);
    if (!archive.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw Error(QStringLiteral("Не удалось открыть архив «%1»: %2")
                        .arg(archiveName, archive.errorString()));
    QFile table(tablePath);
    if (!table.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        throw Error(QStringLiteral("Не удалось создать таблицу «%1»: %2")
                        .arg(tableName, table.errorString()));
    inflateArchive(archive, archiveName, table, tableName);
    table.close();
    if (table.error() != QFileDevice::NoError)
        throw Error(QStringLiteral("Не удалось записать таблицу «%1»: %2")
                        .arg(tableName, table.errorString()));
}

} // namespace kv
