#pragma once

#include <QtGlobal>
#include <cstddef>
#include <cstring>
#include <vector>

namespace kv {

// Numbers up to a largest one known in advance, each in the fewest bytes that hold it: the
// category of every row takes one byte for a table of a few hundred categories.
class PackedNumbers
{
public:
    PackedNumbers() = default;
    PackedNumbers(size_t count, quint32 largest)
        : m_width(largest <= 0xFF     ? 1
                  : largest <= 0xFFFF ? 2
                                      : 4),
          m_bytes(count * m_width)
    {
    }

    quint32 operator[](size_t index) const
    {
        const unsigned char* at = m_bytes.data() + index * m_width;
        switch (m_width) {
        case 1:
            return *at;
        case 2: {
            quint16 value;
            std::memcpy(&value, at, sizeof value);
            return value;
        }
        default: {
            quint32 value;
            std::memcpy(&value, at, sizeof value);
            return value;
        }
        }
    }
    void set(size_t index, quint32 value)
    {
        std::memcpy(m_bytes.data() + index * m_width, &value, m_width); // little-endian
    }
    size_t bytes() const { return m_bytes.capacity(); }
    // Calls f(index, number) for every number in turn, the width chosen once for all.
    template <typename F> void forEach(F f) const
    {
        switch (m_width) {
        case 1:
            forEachOf<quint8>(f);
            break;
        case 2:
            forEachOf<quint16>(f);
            break;
        default:
            forEachOf<quint32>(f);
            break;
        }
    }

private:
    template <typename T, typename F> void forEachOf(F f) const
    {
        const size_t count = m_bytes.size() / sizeof(T);
        for (size_t index = 0; index < count; ++index) {
            T value;
            std::memcpy(&value, m_bytes.data() + index * sizeof(T), sizeof value);
            f(index, static_cast<quint32>(value));
        }
    }

    size_t m_width = 1;
    std::vector<unsigned char> m_bytes;
};

// Ascending offsets, one for each row, in two bytes each: a row's offset is that of the first
// row of its block of 64 plus a distance within the block. Offsets of blocks whose names
// reach 64 KiB or more are kept whole, in four bytes each.
class NameStarts
{
public:
    static constexpr size_t kBlockRows = 64;

    void reserve(size_t count);
    void append(quint32 start);
    size_t size() const { return m_count; }
    quint32 operator[](size_t row) const
    {
        return m_whole.empty() ? m_blockStarts[row / kBlockRows] + m_distances[row] : m_whole[row];
    }
    size_t bytes() const;

private:
    size_t m_count = 0;
    std::vector<quint32> m_blockStarts;
    std::vector<quint16> m_distances;
    std::vector<quint32> m_whole; // instead of the two above once a block is too long
};

} // namespace kv
