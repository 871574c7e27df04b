/*
 * Converts between single-byte text and UTF-16, and builds the reading and writing of whole files
 * of lines on that. Decoding looks each byte up in a 256-entry table made with Qt's decoder;
 * encoding uses reverse tables derived from the same ones, so the two directions agree. The tables
 * are function-local statics, filled at first use and unchanged afterwards. Reading goes from
 * bytes through decoding to split lines; writing joins and encodes the lines before the file is
 * touched.
 */
#include "platform/TextCodec.h"

#include "platform/AtomicFile.h"
#include "platform/Error.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <memory>

namespace kv {
namespace {

const char* codecName(CodePage page)
{
    return page == CodePage::Dos866 ? "IBM866" : "windows-1251";
}

std::array<char16_t, 256> buildTable(CodePage page)
{
    std::array<char16_t, 256> table{};
    QStringDecoder decoder(codecName(page));
    for (int byte = 0; byte < 256; ++byte) {
        const char c = static_cast<char>(byte);
        const QString decoded = decoder.decode(QByteArrayView(&c, 1));
        // A byte the decoder cannot turn into one character stays visible as '?'.
        table[static_cast<size_t>(byte)] = decoded.size() == 1 ? decoded.at(0).unicode() : u'?';
    }
    return table;
}

// UTF-16 unit -> byte for every unit at once, so that encoding a long text costs one lookup
// per character; units the code page lacks (surrogates among them) give '?'. Where two bytes
// decode alike, the lower one is written.
using ReverseTable = std::array<char, 0x10000>;

const ReverseTable& reverseTable(CodePage page)
{
    static const auto tables = [] {
        // The two tables take 128 KB together, so they are built on the heap and not in a stack
        // frame. Index 0 is Windows-1251, which the return below relies on.
        auto result = std::make_unique<std::array<ReverseTable, 2>>();
        for (size_t index = 0; index < 2; ++index) {
            ReverseTable& reverse = (*result)[index];
            reverse.fill('?');
            const auto& table =
                codePageTable(index == 0 ? CodePage::Windows1251 : CodePage::Dos866);
            // Going down lets the lowest byte write last. That also keeps '?' at its own byte 0x3F
            // when a higher byte stands as '?' in the table.
            for (int byte = 255; byte >= 0; --byte)
                reverse[table[static_cast<size_t>(byte)]] = static_cast<char>(byte);
        }
        return result;
    }();
    return (*tables)[page == CodePage::Windows1251 ? 0 : 1];
}

void appendEncoded(QByteArray& bytes, const QString& text, CodePage page)
{
    const ReverseTable& reverse = reverseTable(page);
    const qsizetype start = bytes.size();
    // One byte per UTF-16 unit is the most that can be needed. A surrogate pair fills only one, so
    // the surplus is cut off at the end: "a" and an emoji are 3 units but 2 bytes.
    bytes.resize(start + text.size());
    char* out = bytes.data() + start;
    const char16_t* in = reinterpret_cast<const char16_t*>(text.constData());
    const char16_t* const end = in + text.size();
    while (in != end) {
        const char16_t u = *in++;
        // A character outside the BMP is one character, so one '?', not two.
        if (QChar::isHighSurrogate(u) && in != end && QChar::isLowSurrogate(*in))
            ++in;
        *out++ = reverse[u];
    }
    bytes.truncate(out - bytes.constData());
}

} // namespace

const std::array<char16_t, 256>& codePageTable(CodePage page)
{
    static const std::array<char16_t, 256> cp1251 = buildTable(CodePage::Windows1251);
    static const std::array<char16_t, 256> cp866 = buildTable(CodePage::Dos866);
    return page == CodePage::Dos866 ? cp866 : cp1251;
}

QString decodeText(QByteArrayView bytes, CodePage page)
{
    const auto& table = codePageTable(page);
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    // The cast keeps the index within 0 to 255: where char is signed, byte 0xC6 (Ж in
    // Windows-1251) would otherwise be -58.
    for (qsizetype i = 0; i < bytes.size(); ++i)
        out[i] = QChar(table[static_cast<unsigned char>(bytes[i])]);
    return text;
}

QByteArray encodeText(const QString& text, CodePage page)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    appendEncoded(bytes, text, page);
    return bytes;
}

QStringList splitLines(const QString& text)
{
    // "a\r\nb\r\n" splits into "a\r", "b\r" and an empty tail; the tail is dropped and each "\r"
    // chopped. Only one tail goes, so "a\n\n" still gives "a" and an empty line, while an empty
    // text gives no lines.
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    for (QString& line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    return lines;
}

QByteArray joinLinesCp1251(const QStringList& lines)
{
    qsizetype size = 0;
    for (const QString& line : lines)
        size += line.size() + 2;
    QByteArray bytes;
    bytes.reserve(size);
    for (const QString& line : lines) {
        appendEncoded(bytes, line, CodePage::Windows1251);
        bytes += "\r\n";
    }
    return bytes;
}

Error unableToRead(const QString& path, const QString& reason)
{
    return Error(QStringLiteral("Не удалось прочитать файл %1: %2")
                     .arg(QDir::toNativeSeparators(path), reason));
}

QByteArray readFileBytes(const QString& path, qint64 limit)
{
    QFile file(path);
    const auto unreadable = [&] { return unableToRead(path, file.errorString()); };
    if (!file.open(QIODevice::ReadOnly))
        throw unreadable();
    // read(limit) sets aside the whole limit first: ask for no more than the file holds.
    if (limit >= 0 && !file.isSequential())
        limit = std::min(limit, file.size());
    QByteArray bytes = limit < 0 ? file.readAll() : file.read(limit);
    // A failed read returns just what it got, perhaps nothing, so the error state is what tells a
    // failure from a short file.
    if (file.error() != QFileDevice::NoError)
        throw unreadable();
    return bytes;
}

QStringList readLinesCp1251(const QString& path)
{
    return splitLines(decodeText(readFileBytes(path)));
}

void writeLinesCp1251(const QString& path, const QStringList& lines)
{
    writeFileAtomically(path, joinLinesCp1251(lines));
}

} // namespace kv
