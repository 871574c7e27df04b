#pragma once

#include "catalogue/FileIdentity.h"
#include "platform/TextCodec.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QFile>
#include <QString>
#include <optional>
#include <vector>

namespace kv {

struct DbfField
{
    QString name; // as the file spells it
    char type = 'C';
    int offset = 0; // from the start of the record, whose first byte is the deletion flag
    int length = 0;
    int decimals = 0;
};

// A stored value without the blanks (or, from some writers, NULs) that pad it on the right.
QByteArrayView trimmedRight(QByteArrayView stored);

// The date a date field stores as "YYYYMMDD", blanks around it ignored: an invalid QDate for an
// empty date (blanks, or the zeros some writers put there); nullopt for bytes that are not a
// date, whose text is then the bytes themselves.
std::optional<QDate> storedDate(QByteArrayView raw);

// The most a price list can be. The largest real ones hold some hundred thousand goods; a
// header or a file beyond these is damage or not a price list, and believing it would make
// the catalogue read for minutes and hold gigabytes.
inline constexpr qint64 kMaxTableRecords = 5'000'000;
inline constexpr qint64 kMaxTableBytes = qint64(2) << 30; // 2 GiB

// A dBASE III/IV or FoxPro table read with plain reads from a file kept open. The file comes
// from the network, so nothing in it is trusted: every length and offset is checked before
// use, a record count larger than the file holds is cut to the complete records, and a table
// beyond kMaxTableRecords or kMaxTableBytes is refused before anything of it is read.
// Another program may shorten or rewrite the file while it is open: values are only ever
// taken from bytes that were actually read, and a record that cannot be read whole any more
// reads as blank.
class DbfTable
{
public:
    // Throws Error "Не удалось открыть таблицу «file»: reason" for a missing, unreadable,
    // damaged or implausibly large file.
    explicit DbfTable(const QString& path);
    DbfTable(const DbfTable&) = delete;
    DbfTable& operator=(const DbfTable&) = delete;

    const QString& path() const { return m_path; }
    // Identity of the file that was opened (not of whatever the path names later).
    const FileIdentity& identity() const { return m_identity; }
    CodePage codePage() const { return m_codePage; }
    const std::vector<DbfField>& fields() const { return m_fields; }
    // Index of a field by name without regard to case, or -1.
    int fieldIndex(QStringView name) const;

    // Records present in the file when it was opened, deleted ones included.
    int recordCount() const { return m_recordCount; }
    int recordLength() const { return m_recordLength; }
    // The most records the file's storage on disk can hold: recordCount() for an ordinary
    // file, fewer for a sparse one, whose holes read as zeros. What to reserve for an index,
    // never a limit.
    int recordsOnDisk() const { return m_recordsOnDisk; }
    // Where a record starts in the file; recordCount() gives the end of the records.
    qint64 recordOffset(int record) const
    {
        return m_headerLength + static_cast<qint64>(record) * m_recordLength;
    }
    // Reads up to length bytes of the file from offset; returns how many it read, fewer at
    // the end of the file or on a read error.
    qsizetype readAt(qint64 offset, char* into, qsizetype length) const;
    // Where the first byte at or after offset lies that the file really holds, rather than a
    // hole of a sparse file (which reads as zeros); offset itself where the file system tells
    // no holes; -1 when nothing but a hole or the end of the file follows.
    qint64 dataFrom(qint64 offset) const;

    // The bytes of a record as the file holds them now; empty when the record is out of
    // range or cannot be read whole (the file shrank, or the read failed). Valid until the
    // next call. The last record read is kept, so the cells of one row cost one read.
    QByteArrayView recordBytes(int record) const;

    // Values taken from the bytes of one record (recordBytes(), DbfRecordStream): bytes that
    // are not one whole record give blank values. field must be in range.
    bool isDeleted(QByteArrayView record) const;
    // True when every field is blank (spaces or NULs, as in a hole of a sparse file): such a
    // record holds no goods. Also true for bytes that are not one whole record.
    bool isBlank(QByteArrayView record) const;
    // Bytes of a field as stored.
    QByteArrayView rawValue(QByteArrayView record, int field) const;
    // The engine's text of a field: characters without trailing blanks; numbers in the
    // locale's general format; dates in its short form; logicals "True"/"False"; blank
    // values "". A value that does not parse as its type is shown as stored.
    QString text(QByteArrayView record, int field) const;
    // A numeric field (or any field holding a number) as a number; nullopt when blank or
    // not a number.
    std::optional<double> number(QByteArrayView record, int field) const;

    // The same of a record given by number, read from the file now (recordBytes()).
    bool isDeleted(int record) const { return isDeleted(recordBytes(record)); }
    QString text(int record, int field) const { return text(recordBytes(record), field); }
    std::optional<double> number(int record, int field) const
    {
        return number(recordBytes(record), field);
    }

private:
    void readHeader();
    [[noreturn]] void fail(const QString& reason) const;

    QString m_path;
    QFile m_file;
    FileIdentity m_identity;
    CodePage m_codePage = CodePage::Dos866;
    std::vector<DbfField> m_fields;
    int m_headerLength = 0;
    int m_recordLength = 0;
    int m_recordCount = 0;
    int m_recordsOnDisk = 0;
    mutable QByteArray m_cachedBytes; // the last record read whole
    mutable int m_cachedRecord = -1;  // its number, -1 when none is kept
};

} // namespace kv
