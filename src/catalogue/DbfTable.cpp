#include "catalogue/DbfTable.h"

#include "catalogue/CatalogueErrors.h"
#include "platform/LocaleFormat.h"

#include <QDate>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace kv {
namespace {

constexpr int kFileHeaderSize = 32;
constexpr int kDescriptorSize = 32;
constexpr int kNameSize = 11;
constexpr int kMaxFields = 255; // the most any dBASE or FoxPro version allows
constexpr uchar kDescriptorEnd = 0x0D;

bool isKnownVersion(uchar version)
{
    switch (version) {
    case 0x03: // dBASE III, FoxBASE+, FoxPro without memo
    case 0x83: // dBASE III with memo
    case 0x04: // dBASE IV
    case 0x43: // dBASE IV with SQL table
    case 0x63: // dBASE IV system table
    case 0x8B: // dBASE IV with memo
    case 0x8E: // dBASE IV with SQL table and memo
    case 0xCB: // dBASE IV system table with memo
    case 0x30: // Visual FoxPro
    case 0x31: // Visual FoxPro with autoincrement
    case 0x32: // Visual FoxPro with varchar
    case 0xF5: // FoxPro 2 with memo
    case 0xFB: // FoxBASE with memo
        return true;
    default:
        return false;
    }
}

// The language-driver byte names the code page of the texts.
CodePage codePageOfDriver(uchar driver)
{
    switch (driver) {
    case 0xC9: // Russian Windows
        return CodePage::Windows1251;
    case 0x26: // Russian OEM
    case 0x65: // Russian MS-DOS
        return CodePage::Dos866;
    default:
        // The distributor's tables are DOS-era dBASE III files that carry no driver byte (0),
        // and cp866 is what such Russian tables use.
        return CodePage::Dos866;
    }
}

quint16 littleEndian16(const uchar* p)
{
    return static_cast<quint16>(p[0] | (p[1] << 8));
}

quint32 littleEndian32(const uchar* p)
{
    return static_cast<quint32>(p[0]) | (static_cast<quint32>(p[1]) << 8) |
           (static_cast<quint32>(p[2]) << 16) | (static_cast<quint32>(p[3]) << 24);
}

bool isBlankByte(char c)
{
    return c == ' ' || c == '\0';
}

QByteArrayView trimmed(QByteArrayView bytes)
{
    bytes = trimmedRight(bytes);
    qsizetype begin = 0;
    while (begin < bytes.size() && isBlankByte(bytes[begin]))
        ++begin;
    return bytes.sliced(begin);
}

// Stored numbers always use a dot, whatever the user's locale: never parse them with it.
std::optional<double> parseStoredNumber(QByteArrayView text)
{
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (begin != end && *begin == '+')
        ++begin;
    double value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || stop != end || begin == end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

int digitsValue(QByteArrayView digits)
{
    int value = 0;
    for (const char c : digits)
        value = value * 10 + (c - '0');
    return value;
}

// "YYYYMMDD", the one form dBASE stores dates in.
std::optional<QDate> parseStoredDate(QByteArrayView text)
{
    if (text.size() != 8 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const QDate date(digitsValue(text.first(4)), digitsValue(text.sliced(4, 2)),
                     digitsValue(text.sliced(6, 2)));
    if (!date.isValid())
        return std::nullopt;
    return date;
}

// Bytes of storage the file takes on disk: less than its size when it has holes.
qint64 storedBytes(int descriptor, qint64 size)
{
    struct stat info
    {
    };
    if (::fstat(descriptor, &info) != 0)
        return size;
    return static_cast<qint64>(info.st_blocks) * 512; // st_blocks counts 512-byte units
}

} // namespace

QByteArrayView trimmedRight(QByteArrayView stored)
{
    // Names fill a fraction of their field: the padding is passed over eight spaces at once.
    static constexpr char kEightSpaces[] = "        ";
    qsizetype end = stored.size();
    while (end >= 8 && std::memcmp(stored.data() + end - 8, kEightSpaces, 8) == 0)
        end -= 8;
    while (end > 0 && isBlankByte(stored[end - 1]))
        --end;
    return stored.first(end);
}

std::optional<QDate> storedDate(QByteArrayView raw)
{
    const QByteArrayView stored = trimmed(raw);
    // Some writers mark an empty date with zeros instead of blanks.
    if (stored.isEmpty() || stored == QByteArrayView("00000000"))
        return QDate();
    return parseStoredDate(stored);
}

DbfTable::DbfTable(const QString& path) : m_path(path), m_file(path)
{
    if (!m_file.exists())
        fail(QStringLiteral("файл не найден"));
    if (!m_file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("файл не читается (%1)").arg(m_file.errorString()));
    const std::optional<FileIdentity> identity = fileIdentity(m_file.handle());
    if (!identity)
        fail(QStringLiteral("файл не читается"));
    m_identity = *identity;
    if (m_identity.size <= kFileHeaderSize)
        fail(QStringLiteral("файл короче заголовка таблицы (%1 байт)").arg(m_identity.size));
    readHeader();
    m_cachedBytes.resize(m_recordLength);
}

void DbfTable::readHeader()
{
    // The file may shrink between its size being taken and its header being read.
    const QString shrunk = QStringLiteral("файл изменился во время чтения");
    uchar start[kFileHeaderSize];
    if (readAt(0, reinterpret_cast<char*>(start), kFileHeaderSize) != kFileHeaderSize)
        fail(shrunk);
    const uchar version = start[0];
    if (!isKnownVersion(version))
        fail(QStringLiteral("это не таблица dBASE (байт версии 0x%1)")
                 .arg(version, 2, 16, QLatin1Char('0')));
    if (m_identity.size > kMaxTableBytes)
        fail(QStringLiteral("файл слишком велик для прайс-листа (%1 байт, допустимо не больше "
                            "%2 ГБ)")
                 .arg(m_identity.size)
                 .arg(kMaxTableBytes >> 30));
    const quint32 declaredRecords = littleEndian32(start + 4);
    m_headerLength = littleEndian16(start + 8);
    m_recordLength = littleEndian16(start + 10);
    m_codePage = codePageOfDriver(start[29]);

    if (m_headerLength <= kFileHeaderSize)
        fail(QStringLiteral("длина заголовка (%1 байт) меньше допустимой").arg(m_headerLength));
    if (m_headerLength > m_identity.size)
        fail(QStringLiteral("заголовок (%1 байт) длиннее файла (%2 байт)")
                 .arg(m_headerLength)
                 .arg(m_identity.size));
    QByteArray header(m_headerLength, Qt::Uninitialized);
    if (readAt(0, header.data(), m_headerLength) != m_headerLength)
        fail(shrunk);
    const auto* data = reinterpret_cast<const uchar*>(header.constData());

    const auto& decode = codePageTable(m_codePage);
    int position = kFileHeaderSize;
    int recordEnd = 1; // the deletion flag
    bool terminated = false;
    while (position < m_headerLength) {
        if (data[position] == kDescriptorEnd) {
            terminated = true;
            break;
        }
        if (position + kDescriptorSize > m_headerLength)
            break;
        const int number = static_cast<int>(m_fields.size()) + 1;
        if (number > kMaxFields)
            fail(QStringLiteral("больше %1 полей").arg(kMaxFields));
        const uchar* descriptor = data + position;

        DbfField field;
        int nameLength = 0;
        while (nameLength < kNameSize && descriptor[nameLength] != 0)
            ++nameLength;
        while (nameLength > 0 && descriptor[nameLength - 1] == ' ')
            --nameLength;
        for (int i = 0; i < nameLength; ++i) {
            if (descriptor[i] < 0x20)
                fail(QStringLiteral("описание поля №%1 повреждено").arg(number));
            field.name.append(QChar(decode[descriptor[i]]));
        }
        if (field.name.isEmpty())
            fail(QStringLiteral("у поля №%1 нет имени").arg(number));

        const uchar type = descriptor[11];
        if (type < 0x21 || type > 0x7E)
            fail(QStringLiteral("у поля «%1» неизвестный тип").arg(field.name));
        field.type = static_cast<char>(type);
        field.length = descriptor[16];
        field.decimals = descriptor[17];
        if (field.type == 'C') {
            // Long character fields (Clipper, FoxPro) keep the length's high byte in place
            // of the decimals.
            field.length += field.decimals * 256;
            field.decimals = 0;
        }
        if (field.length == 0)
            fail(QStringLiteral("у поля «%1» нулевая длина").arg(field.name));
        field.offset = recordEnd;
        recordEnd += field.length;
        m_fields.push_back(field);
        position += kDescriptorSize;
    }
    if (!terminated)
        fail(QStringLiteral("описание полей не завершено"));
    if (m_fields.empty())
        fail(QStringLiteral("в таблице нет полей"));
    if (recordEnd != m_recordLength)
        fail(QStringLiteral("длина записи (%1 байт) не совпадает с описанием полей (%2 байт)")
                 .arg(m_recordLength)
                 .arg(recordEnd));

    // A table cut short in transfer keeps its complete records; a count larger than the file
    // holds is never believed.
    const qint64 recordsInFile = (m_identity.size - m_headerLength) / m_recordLength;
    const qint64 records = std::min<qint64>(declaredRecords, recordsInFile);
    if (records > kMaxTableRecords)
        fail(QStringLiteral("слишком много записей для прайс-листа (%1, допустимо не больше %2)")
                 .arg(records)
                 .arg(kMaxTableRecords));
    m_recordCount = static_cast<int>(records);
    // The header shares the stored blocks, and a record may straddle a stored block's end.
    const qint64 stored = storedBytes(m_file.handle(), m_identity.size);
    m_recordsOnDisk = static_cast<int>(std::min<qint64>(records, stored / m_recordLength + 1));
}

void DbfTable::fail(const QString& reason) const
{
    throw tableOpenError(m_path, reason);
}

int DbfTable::fieldIndex(QStringView name) const
{
    for (size_t i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

qsizetype DbfTable::readAt(qint64 offset, char* into, qsizetype length) const
{
    qsizetype done = 0;
    while (done < length) {
        const ssize_t got =
            ::pread(m_file.handle(), into + done, static_cast<size_t>(length - done),
                    static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break; // end of the file, or an error: only what was read counts
        done += got;
    }
    return done;
}

qint64 DbfTable::dataFrom(qint64 offset) const
{
    // Only the returned place is used: every read gives its own offset (pread).
    const off_t data = ::lseek(m_file.handle(), static_cast<off_t>(offset), SEEK_DATA);
    if (data >= 0)
        return data;
    return errno == ENXIO ? -1 : offset;
}

QByteArrayView DbfTable::recordBytes(int record) const
{
    if (record < 0 || record >= m_recordCount)
        return {};
    if (record != m_cachedRecord) {
        m_cachedRecord = -1; // a failed read leaves the buffer part old, part new
        if (readAt(recordOffset(record), m_cachedBytes.data(), m_recordLength) != m_recordLength)
            return {};
        m_cachedRecord = record;
    }
    return m_cachedBytes;
}

bool DbfTable::isDeleted(QByteArrayView record) const
{
    return record.size() == m_recordLength && record[0] == '*';
}

bool DbfTable::isBlank(QByteArrayView record) const
{
    if (record.size() != m_recordLength)
        return true;
    const QByteArrayView values = record.sliced(1); // after the deletion flag
    return std::all_of(values.begin(), values.end(), isBlankByte);
}

QByteArrayView DbfTable::rawValue(QByteArrayView record, int field) const
{
    Q_ASSERT(field >= 0 && field < static_cast<int>(m_fields.size()));
    if (record.size() != m_recordLength)
        return {};
    const DbfField& descriptor = m_fields[static_cast<size_t>(field)];
    return record.sliced(descriptor.offset, descriptor.length);
}

QString DbfTable::text(QByteArrayView record, int field) const
{
    const QByteArrayView raw = rawValue(record, field);
    switch (m_fields[static_cast<size_t>(field)].type) {
    case 'N':
    case 'F': {
        const QByteArrayView stored = trimmed(raw);
        if (stored.isEmpty())
            return {};
        if (const std::optional<double> value = parseStoredNumber(stored))
            return formatNumber(*value);
        return decodeText(stored, m_codePage);
    }
    case 'D': {
        const std::optional<QDate> date = storedDate(raw);
        if (!date)
            return decodeText(trimmed(raw), m_codePage);
        return date->isValid() ? formatShortDate(*date) : QString();
    }
    case 'L': {
        const QByteArrayView stored = trimmed(raw);
        if (stored.size() != 1)
            return {};
        switch (stored[0]) {
        case 'T':
        case 't':
        case 'Y':
        case 'y':
            return QStringLiteral("True");
        case 'F':
        case 'f':
        case 'N':
        case 'n':
            return QStringLiteral("False");
        default:
            return {}; // '?': not set
        }
    }
    default:
        return decodeText(trimmedRight(raw), m_codePage);
    }
}

std::optional<double> DbfTable::number(QByteArrayView record, int field) const
{
    return parseStoredNumber(trimmed(rawValue(record, field)));
}

} // namespace kv
