#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

namespace kv {

class DbfTable;

// The records of a table from first to last, read in large blocks: the one pass that builds
// an index reads the file with few calls and never holds more than a block of it in memory.
// A record that straddles the end of a block is put together before it is handed out.
// Records that lie wholly in a hole of a sparse file (a part never written, which reads as
// zeros and so holds no values) are passed over without reading them, so a file extended by
// truncate() costs the reads of what it really holds.
class DbfRecordStream
{
public:
    static constexpr qsizetype kDefaultBlockBytes = 1024 * 1024;

    explicit DbfRecordStream(const DbfTable& table, qsizetype blockBytes = kDefaultBlockBytes);
    // The records from firstRecord up to endRecord (not included) only: one part of the table,
    // so that parts can be read at the same time.
    DbfRecordStream(const DbfTable& table, int firstRecord, int endRecord,
                    qsizetype blockBytes = kDefaultBlockBytes);

    // The bytes of the next record not passed over, valid until the next call; nullopt after
    // the last record, or sooner when the file has shrunk since the table was opened.
    std::optional<QByteArrayView> next();
    // Number of the record that next() handed out last.
    int recordNumber() const { return m_nextRecord - 1; }

private:
    // Passes over the whole records from the next one on that lie in a hole; false when only
    // a hole or the end of the file follows.
    bool skipHole();
    // Reads the next block behind what is left of the last one; false when nothing was read.
    bool readBlock();

    const DbfTable& m_table;
    qsizetype m_blockBytes;
    qint64 m_offset;        // of the next block in the file
    qint64 m_end;           // of the records in the file
    QByteArray m_buffer;    // one block and the start of a record left over from the one before
    qsizetype m_begin = 0;  // of the next record in m_buffer
    qsizetype m_filled = 0; // bytes of m_buffer read from the file
    int m_nextRecord = 0;   // number of the record at m_begin
};

} // namespace kv
