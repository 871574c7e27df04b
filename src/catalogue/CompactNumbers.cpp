/*
 * Appends offsets in the two-byte form and moves the whole list to four-byte numbers, for good, at
 * the first distance above 65535.
 */
#include "catalogue/CompactNumbers.h"

#include <limits>

namespace kv {

void NameStarts::reserve(size_t count)
{
    m_blockStarts.reserve(count / kBlockRows + 1);
    m_distances.reserve(count);
}

void NameStarts::append(quint32 start)
{
    const size_t row = m_count;
    if (m_whole.empty()) {
        // Rows 0, 64, 128 open a block, so their own distance is 0.
        if (row % kBlockRows == 0)
            m_blockStarts.push_back(start);
        const quint32 distance = start - m_blockStarts.back();
        if (distance <= std::numeric_limits<quint16>::max()) {
            m_distances.push_back(static_cast<quint16>(distance));
            ++m_count;
            return;
        }
        std::vector<quint32> whole;
        // Filled aside because operator[] reads the two-byte form only while m_whole is empty.
        whole.reserve(m_distances.capacity());
        for (size_t before = 0; before < row; ++before)
            whole.push_back((*this)[before]);
        m_blockStarts = {};
        m_distances = {};
        m_whole = std::move(whole);
    }
    m_whole.push_back(start);
    ++m_count;
}

size_t NameStarts::bytes() const
{
    return m_blockStarts.capacity() * sizeof(quint32) + m_distances.capacity() * sizeof(quint16) +
           m_whole.capacity() * sizeof(quint32);
}

} // namespace kv
