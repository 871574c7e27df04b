#pragma once

#include "catalogue/FileIdentity.h"
#include "platform/TextCodec.h"

#include <QByteArrayView>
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

// A dBASE III/IV or FoxPro table read in place from a memory-mapped file. The file comes
// from the network, so nothing in it is trusted: every length and offset is checked before
// use, and a record count larger than the file holds is cut to the complete records.
class DbfTable
{
public:
    // Throws Error "Не удалось открыть таблицу «file»: reason" for a missing, unreadable or
    // damaged file.
    explicit DbfTable(const QString& path);
    ~DbfTable();
    DbfTable(const DbfTable&) = delete;
    DbfTable& operator=(const DbfTable&) = delete;

    const QString& path() const { return m_path; }
    // Identity of the file that was opened (not of whatever the path names later).
    const FileIdentity& identity() const { return m_identity; }
    CodePage codePage() const { return m_codePage; }
    const std::vector<DbfField>& fields() const { return m_fields; }
    // Index of a field by name without regard to case, or -1.
    int fieldIndex(QStringView name) const;

    // Records present in the file, deleted ones included.
    int recordCount() const { return m_recordCount; }
    int recordLength() const { return m_recordLength; }
    bool isDeleted(int record) const;
    // Bytes of a field as stored; record and field must be in range.
    QByteArrayView rawValue(int record, int field) const;

    // The engine's text of a field: characters without trailing blanks; numbers in the
    // locale's general format; dates in its short form; logicals "True"/"False"; blank
    // values "". A value that does not parse as its type is shown as stored.
    QString text(int record, int field) const;
    // A numeric field (or any field holding a number) as a number; nullopt when blank or
    // not a number.
    std::optional<double> number(int record, int field) const;

    // Drops the mapping's pages from this process's memory; they are read again from the
    // page cache when touched. Keeps a large table from counting in full against the
    // program's memory once its index is built.
    void releaseResidentPages() const;

private:
    void readHeader();
    [[noreturn]] void fail(const QString& reason) const;

    QString m_path;
    QFile m_file;
    const uchar* m_data = nullptr;
    qint64 m_size = 0;
    FileIdentity m_identity;
    CodePage m_codePage = CodePage::Dos866;
    std::vector<DbfField> m_fields;
    int m_headerLength = 0;
    int m_recordLength = 0;
    int m_recordCount = 0;
};

} // namespace kv
