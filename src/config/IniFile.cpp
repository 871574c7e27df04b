#include "config/IniFile.h"

#include "platform/AtomicFile.h"
#include "platform/Error.h"
#include "platform/TextCodec.h"

#include <QFile>
#include <QList>

namespace kv::ini {
namespace {

constexpr qsizetype kMaxValueLength = 2047;
// dp.spr comes from the network and any of the files may be damaged: no INI file of ours comes
// near this, and reading stops there rather than take whatever memory a file asks for.
constexpr qint64 kMaxReadBytes = 1024 * 1024;

enum class LineKind
{
    Section,
    Key,
    Other
};

struct ParsedLine
{
    LineKind kind = LineKind::Other;
    QString name;  // section or key name, trimmed
    QString value; // key lines only: the raw text after the first '='
};

ParsedLine parseLine(const QString& line)
{
    const QString trimmed = line.trimmed();
    if (trimmed.startsWith(QLatin1Char('['))) {
        const qsizetype close = trimmed.indexOf(QLatin1Char(']'));
        if (close > 0)
            return {LineKind::Section, trimmed.mid(1, close - 1).trimmed(), {}};
        return {};
    }
    if (trimmed.startsWith(QLatin1Char(';')))
        return {};
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    if (equals < 0)
        return {};
    const QString name = line.left(equals).trimmed();
    if (name.isEmpty())
        return {};
    return {LineKind::Key, name, line.mid(equals + 1)};
}

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

struct Location
{
    qsizetype sectionLine = -1; // the first section of that name
    qsizetype lastKeyLine = -1; // its last key line, or the section line when it has none
    qsizetype keyLine = -1;     // the first line of the key inside it
};

Location locate(const QList<ParsedLine>& lines, const QString& section, const QString& key)
{
    Location found;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const ParsedLine& line = lines[i];
        if (line.kind == LineKind::Section) {
            if (found.sectionLine >= 0)
                break;
            if (sameName(line.name, section))
                found.sectionLine = found.lastKeyLine = i;
        } else if (found.sectionLine >= 0 && line.kind == LineKind::Key) {
            found.lastKeyLine = i;
            if (found.keyLine < 0 && sameName(line.name, key))
                found.keyLine = i;
        }
    }
    return found;
}

QString cleanValue(const QString& raw)
{
    QString value = raw.trimmed();
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && value.back() == first)
            value = value.mid(1, value.size() - 2);
    }
    return value.left(kMaxValueLength);
}

// One line of the file as it is on disk, so that lines we do not touch are written back
// byte for byte whatever their line end.
struct RawLine
{
    QByteArray text;
    QByteArray ending; // "\r\n", "\n", or empty for a last line without one
};

const QByteArray kCrLf = QByteArrayLiteral("\r\n");

QList<RawLine> splitRawLines(const QByteArray& bytes)
{
    QList<RawLine> lines;
    qsizetype start = 0;
    while (start < bytes.size()) {
        const qsizetype newline = bytes.indexOf('\n', start);
        if (newline < 0) {
            lines.append({bytes.mid(start), {}});
            break;
        }
        QByteArray text = bytes.mid(start, newline - start);
        if (text.endsWith('\r')) {
            text.chop(1);
            lines.append({text, kCrLf});
        } else {
            lines.append({text, QByteArrayLiteral("\n")});
        }
        start = newline + 1;
    }
    return lines;
}

// A last line without its line end must get one before anything follows it.
void terminate(RawLine& line)
{
    if (!line.ending.isEmpty())
        return;
    if (line.text.endsWith('\r'))
        line.text.chop(1);
    line.ending = kCrLf;
}

QByteArray joinRawLines(const QList<RawLine>& lines)
{
    QByteArray bytes;
    for (const RawLine& line : lines)
        bytes += line.text + line.ending;
    return bytes;
}

QByteArray readExistingFile(const QString& file)
{
    QFile existing(file);
    if (!existing.exists())
        return {};
    // Writing back without the old content would lose every other key of the file.
    if (!existing.open(QIODevice::ReadOnly))
        throw unableToWrite(file);
    return existing.readAll();
}

} // namespace

QString readValue(const QString& file, const QString& section, const QString& key,
                  const QString& defaultValue)
{
    QByteArray bytes;
    try {
        bytes = readFileBytes(file, kMaxReadBytes + 1);
    } catch (const Error&) {
        return defaultValue;
    }
    if (bytes.size() > kMaxReadBytes) // whole lines only: a value cut short is not the value
        bytes.truncate(bytes.lastIndexOf('\n', kMaxReadBytes - 1) + 1);
    QList<ParsedLine> parsed;
    for (const QString& line : splitLines(decodeText(bytes)))
        parsed.append(parseLine(line));
    const Location found = locate(parsed, section, key);
    return found.keyLine >= 0 ? cleanValue(parsed[found.keyLine].value) : defaultValue;
}

void writeValue(const QString& file, const QString& section, const QString& key,
                const QString& value)
{
    writeFileAtomically(file, withValue(file, section, key, value));
}

QByteArray withValue(const QString& file, const QString& section, const QString& key,
                     const QString& value)
{
    if (value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r')))
        throw Error(
            QStringLiteral("Значение параметра %1 не может содержать перевод строки.").arg(key));

    QList<RawLine> lines = splitRawLines(readExistingFile(file));
    QList<ParsedLine> parsed;
    for (const RawLine& line : lines)
        parsed.append(parseLine(decodeText(line.text)));
    const Location found = locate(parsed, section, key);

    const RawLine keyValue{encodeText(key + QLatin1Char('=') + value), kCrLf};
    if (found.keyLine >= 0) {
        lines[found.keyLine] = keyValue;
    } else if (found.sectionLine >= 0) {
        terminate(lines[found.lastKeyLine]);
        lines.insert(found.lastKeyLine + 1, keyValue);
    } else {
        if (!lines.isEmpty())
            terminate(lines.last());
        lines.append({encodeText(QLatin1Char('[') + section + QLatin1Char(']')), kCrLf});
        lines.append(keyValue);
    }
    return joinRawLines(lines);
}

} // namespace kv::ini
