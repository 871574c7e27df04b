#include "platform/TextCodec.h"

#include "platform/AtomicFile.h"
#include "platform/Error.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QStringDecoder>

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
    for (qsizetype i = 0; i < bytes.size(); ++i)
        out[i] = QChar(table[static_cast<unsigned char>(bytes[i])]);
    return text;
}

QByteArray encodeText(const QString& text, CodePage page)
{
    static const auto reverse = [] {
        std::array<QHash<char16_t, char>, 2> maps;
        for (int p = 0; p < 2; ++p) {
            const auto& table = codePageTable(p == 0 ? CodePage::Windows1251 : CodePage::Dos866);
            for (int byte = 255; byte >= 0; --byte)
                maps[static_cast<size_t>(p)].insert(table[static_cast<size_t>(byte)],
                                                    static_cast<char>(byte));
        }
        return maps;
    }();
    const auto& map = reverse[page == CodePage::Windows1251 ? 0 : 1];
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        if (u < 0x80) {
            bytes += static_cast<char>(u);
            continue;
        }
        // A character outside the BMP is one character, so one '?', not two.
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        const auto found = map.constFind(u);
        bytes += found == map.constEnd() ? '?' : *found;
    }
    return bytes;
}

QStringList splitLines(const QString& text)
{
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
    QByteArray bytes;
    for (const QString& line : lines) {
        bytes += encodeText(line);
        bytes += "\r\n";
    }
    return bytes;
}

QStringList readLinesCp1251(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Не удалось прочитать файл %1: %2")
                        .arg(QDir::toNativeSeparators(path), file.errorString()));
    return splitLines(decodeText(file.readAll()));
}

void writeLinesCp1251(const QString& path, const QStringList& lines)
{
    writeFileAtomically(path, joinLinesCp1251(lines));
}

} // namespace kv
