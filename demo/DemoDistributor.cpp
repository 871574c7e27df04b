/*
 * Builds a small web folder holding dated news, a compressed price table and a time stamp.
 * layOutDemoDistributor drives the rest: it writes the news as RTF, has the price table generated
 * in a temporary folder, deflates that table into the published archive and writes the stamp last.
 * A step that throws ends the run and leaves the later files unwritten.
 */
#include "demo/DemoDistributor.h"

#include "demo/DemoInstallation.h"
#include "demo/DemoPriceList.h"
#include "platform/AtomicFile.h"
#include "platform/Error.h"
#include "platform/TextCodec.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <zlib.h>

namespace kv::demo {
namespace {

[[noreturn]] void cannotPack(const QString& path)
{
    throw Error(QStringLiteral("Не удалось упаковать %1").arg(QDir::toNativeSeparators(path)));
}

// Plain text as RTF: the Windows-1251 bytes above ASCII as \'xx escapes.
QByteArray rtfText(const QString& text)
{
    QByteArray out;
    for (const char byte : encodeText(text)) {
        // Where char is signed, Cyrillic bytes are negative, and without the cast the 0x80 test
        // below would miss them. "Н" is 0xCD in Windows-1251 and comes out as \'cd.
        const auto code = static_cast<unsigned char>(byte);
        if (code == '\\' || code == '{' || code == '}')
            out += '\\';
        if (code >= 0x80)
            out += "\\'" + QByteArray::number(code, 16).rightJustified(2, '0');
        else
            out += byte;
    }
    return out;
}

} // namespace

void packArchive(const QString& sourcePath, const QString& archivePath)
{
    QFile source(sourcePath);
    if (!source.open(QIODevice::ReadOnly))
        cannotPack(sourcePath);
    AtomicFileWriter archive(archivePath);
    // Null allocator pointers make zlib use its own allocator, and an avail_in of 0 makes the
    // first round read from the file.
    z_stream stream{};
    if (deflateInit(&stream, Z_BEST_COMPRESSION) != Z_OK)
        cannotPack(sourcePath);
    QByteArray input(64 * 1024, Qt::Uninitialized);
    QByteArray output(64 * 1024, Qt::Uninitialized);
    int flush = Z_NO_FLUSH;
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        // The buffer is refilled only once deflate has used it up, since next_in points into it. A
        // read of 0 bytes switches to Z_FINISH for good; the loop then drains output until
        // Z_STREAM_END, so an empty source still gives a complete stream.
        if (stream.avail_in == 0 && flush == Z_NO_FLUSH) {
            const qint64 read = source.read(input.data(), input.size());
            if (read < 0) {
                // z_stream has no destructor, so its state is freed by hand before the throw.
                deflateEnd(&stream);
                cannotPack(sourcePath);
            }
            stream.next_in = reinterpret_cast<Bytef*>(input.data());
            stream.avail_in = static_cast<uInt>(read);
            if (read == 0)
                flush = Z_FINISH;
        }
        stream.next_out = reinterpret_cast<Bytef*>(output.data());
        stream.avail_out = static_cast<uInt>(output.size());
        status = deflate(&stream, flush);
        if (status == Z_STREAM_ERROR) {
            deflateEnd(&stream);
            cannotPack(sourcePath);
        }
        archive.write(QByteArrayView(output.constData(),
                                     output.size() - static_cast<qsizetype>(stream.avail_out)));
    }
    deflateEnd(&stream);
    archive.commit();
}

void writeDemoNews(const QString& path, const QDate& date)
{
    const QString day = date.toString(u"dd.MM.yyyy");
    // Entry 0 of the colour table is left empty for the default colour, so \cf1 is blue, \cf2 is
    // red and \cf0 switches back.
    QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1251\\deff0"
                     "{\\fonttbl{\\f0\\fswiss\\fcharset204 Arial;}}"
                     "{\\colortbl;\\red0\\green0\\blue192;\\red192\\green0\\blue0;}\r\n";
    rtf += "\\pard\\qc\\f0\\fs32\\b\\cf1 " + rtfText(QStringLiteral("Новости от ") + day) +
           "\\b0\\cf0\\par\r\n";
    rtf += "\\pard\\ql\\fs24 " +
           rtfText(QStringLiteral("Прайс-лист обновлён: добавлены новые товары, они отмечены в "
                                  "каталоге красным.")) +
           "\\par\r\n";
    rtf += "\\i " +
           rtfText(QStringLiteral("Заказы, отправленные до 15:00, собираем в тот же день.")) +
           "\\i0\\par\r\n";
    rtf += "\\cf2\\ul " + rtfText(QStringLiteral("Склад не работает 1 и 2 января.")) +
           "\\ulnone\\cf0\\par\r\n}\r\n";
    writeFileAtomically(path, rtf);
}

QStringList layOutDemoDistributor(const QString& webRoot, const DemoDistributorOptions& options)
{
    const QString folder = QDir(webRoot).filePath(QStringLiteral("files/orvendi"));
    if (!QDir().mkpath(folder))
        throw Error(
            QStringLiteral("Не удалось создать папку %1").arg(QDir::toNativeSeparators(folder)));
    const QDir dir(folder);
    QStringList written;

    const QString news = dir.filePath(QStringLiteral("news.spr"));
    writeDemoNews(news, options.now.date());
    written << news;

    // Deleted together with the unpacked table when it goes out of scope, so it has to outlive
    // packArchive.
    const QTemporaryDir work;
    if (!work.isValid())
        cannotPack(dir.filePath(QStringLiteral("price.arc")));
    const QString table = work.filePath(QStringLiteral("price.dbf"));
    // Seed 2, where the demo installation uses 1, gives this list another order of goods, other
    // prices and other codes.
    writeDemoPriceList(table, {options.rows, options.now.date(), 2});
    const QString archive = dir.filePath(QStringLiteral("price.arc"));
    packArchive(table, archive);
    written << archive;

    const QString stamp = dir.filePath(QStringLiteral("dp.spr"));
    writeLinesCp1251(stamp, demoStampLines(options.now));
    written << stamp;
    return written;
}

} // namespace kv::demo
