/*
 * Walks a range of records through one buffer. When less than a record is left there, next() first
 * tries to jump over a hole, then reads blocks until a record is complete. File offset, buffer
 * bounds and record number move together, so recordNumber() stays right across jumps.
 */
#include "catalogue/DbfRecordStream.h"

#include "catalogue/DbfTable.h"

#include <algorithm>
#include <cstring>

namespace kv {

DbfRecordStream::DbfRecordStream(const DbfTable& table, qsizetype blockBytes)
    : DbfRecordStream(table, 0, table.recordCount(), blockBytes)
{
}

// An endRecord below firstRecord gives an empty range.
DbfRecordStream::DbfRecordStream(const DbfTable& table, int firstRecord, int endRecord,
                                 qsizetype blockBytes)
    : m_table(table), m_offset(table.recordOffset(firstRecord)),
      m_end(table.recordOffset(std::max(firstRecord, endRecord))), m_nextRecord(firstRecord)
{
    Q_ASSERT(firstRecord >= 0 && endRecord <= table.recordCount());
    // A small table needs no more than its own size.
    m_blockBytes = static_cast<qsizetype>(
        std::clamp<qint64>(m_end - m_offset, 1, std::max<qsizetype>(blockBytes, 1)));
    // Whatever is left of a block is shorter than a record, so a whole block always fits
    // behind it.
    m_buffer.resize(m_blockBytes + table.recordLength() - 1);
}

std::optional<QByteArrayView> DbfRecordStream::next()
{
    const qsizetype length = m_table.recordLength();
    if (m_filled - m_begin < length && !skipHole())
        return std::nullopt;
    // One read may bring less than a record, when blocks are smaller than records or the read
    // comes up short.
    while (m_filled - m_begin < length) {
        if (!readBlock())
            return std::nullopt;
    }
    const QByteArrayView record(m_buffer.constData() + m_begin, length);
    m_begin += length;
    ++m_nextRecord;
    return record;
}

bool DbfRecordStream::skipHole()
{
    const qsizetype length = m_table.recordLength();
    // m_offset lies behind the leftover bytes: at offset 1000 with 30 left, the record starts at
    // 970.
    const qint64 recordStart = m_offset - (m_filled - m_begin);
    const qint64 data = m_table.dataFrom(recordStart);
    if (data < 0)
        return false;
    // Only whole records are skipped: with length 100 and data 250 bytes ahead, two are passed
    // over and the third is read. The second bound keeps the jump inside the range.
    const qint64 holeRecords =
        std::min((data - recordStart) / length, (m_end - recordStart) / length);
    if (holeRecords > 0) {
        m_offset = recordStart + holeRecords * length;
        m_begin = 0;
        m_filled = 0;
        m_nextRecord += static_cast<int>(holeRecords);
    }
    return true;
}

bool DbfRecordStream::readBlock()
{
    const qsizetype left = m_filled - m_begin;
    std::memmove(m_buffer.data(), m_buffer.constData() + m_begin, static_cast<size_t>(left));
    m_begin = 0;
    m_filled = left;
    const auto wanted = static_cast<qsizetype>(std::min<qint64>(m_blockBytes, m_end - m_offset));
    if (wanted <= 0)
        return false;
    const qsizetype read = m_table.readAt(m_offset, m_buffer.data() + m_filled, wanted);
    m_offset += read;
    m_filled += read;
    return read > 0;
}

} // namespace kv
