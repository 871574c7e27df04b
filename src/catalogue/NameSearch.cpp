/*
 * Finds the rows whose folded name holds a needle, by testing two chosen needle bytes at 64 places
 * at a time and comparing the whole needle only where both fit. rowsContaining settles empty
 * input, then picks one of two loops: scanWith walks the joined buffer and maps each hit back to
 * its row with rowOf, while scanRowsWith takes the names one by one. Both are templates over a
 * probe type, and scanPortable, scanSse2 and scanAvx2 instantiate them for their instruction set.
 * canRun must hold for the scan that is asked for. Rows come out ascending and once each.
 */
#include "catalogue/NameSearch.h"

#include <algorithm>
#include <bit>

#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
#define KV_NAME_SCAN_X86 1
#include <immintrin.h>
#else
#define KV_NAME_SCAN_X86 0
#endif

namespace kv {
namespace {

// The row whose name holds place, searched from row on (whose name begins at or before it):
// forward in growing steps, since the next match is mostly near, then by halves.
[[gnu::always_inline]] inline size_t rowOf(const NameStarts& starts, size_t rows, size_t row,
                                           size_t place)
{
    // Needs starts[row] <= place < starts[rows]. With starts 0, 5, 5, 9 and place 5, the search
    // ends at row 2: the empty row 1 is passed, since the last row beginning at or before place is
    // the one that holds it.
    if (starts[row + 1] > place)
        return row;
    size_t low = row + 1; // starts[low] <= place
    size_t step = 1;
    while (low + step <= rows && starts[low + step] <= place) {
        low += step;
        step *= 2;
    }
    size_t high = std::min(low + step, rows); // starts[high] > place
    while (high - low > 1) {
        const size_t middle = low + (high - low) / 2;
        (starts[middle] <= place ? low : high) = middle;
    }
    return low;
}

// Tests 64 places in one step: a bit for each place where both probed bytes are the
// needle's. Wide steps keep the loop's own work small beside the reading of the buffer.
constexpr size_t kPlacesPerStep = 64;

struct PortableProbe
{
    PortableProbe(unsigned char first, unsigned char second) : m_first(first), m_second(second) {}
    quint64 mask(const unsigned char* first, const unsigned char* second) const
    {
        quint64 bits = 0;
        // Bit i stands for place i. The single & joins the two tests without a branch.
        for (size_t i = 0; i < kPlacesPerStep; ++i)
            bits |= static_cast<quint64>((first[i] == m_first) & (second[i] == m_second)) << i;
        return bits;
    }
    unsigned char m_first;
    unsigned char m_second;
};

#if KV_NAME_SCAN_X86
struct Sse2Probe
{
    Sse2Probe(unsigned char first, unsigned char second)
        : m_first(_mm_set1_epi8(static_cast<char>(first))),
          m_second(_mm_set1_epi8(static_cast<char>(second)))
    {
    }
    quint64 mask(const unsigned char* first, const unsigned char* second) const
    {
        quint64 bits = 0;
        for (size_t i = 0; i < kPlacesPerStep; i += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(second + i));
            // One bit per lane, 16 in each round: a hit in lane 3 of the round with i = 32 becomes
            // bit 35.
            const auto lanes = static_cast<quint32>(_mm_movemask_epi8(
                _mm_and_si128(_mm_cmpeq_epi8(a, m_first), _mm_cmpeq_epi8(b, m_second))));
            bits |= static_cast<quint64>(lanes) << i;
        }
        return bits;
    }
    __m128i m_first;
    __m128i m_second;
};

struct Avx2Probe
{
    [[gnu::target("avx2")]] Avx2Probe(unsigned char first, unsigned char second)
        : m_first(_mm256_set1_epi8(static_cast<char>(first))),
          m_second(_mm256_set1_epi8(static_cast<char>(second)))
    {
    }
    [[gnu::target("avx2")]] quint32 half(const unsigned char* first,
                                         const unsigned char* second) const
    {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(first));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(second));
        // Lane 31 sets the sign bit of the int result; going through quint32 keeps it from
        // spreading over the upper half when mask() widens the value.
        return static_cast<quint32>(_mm256_movemask_epi8(
            _mm256_and_si256(_mm256_cmpeq_epi8(a, m_first), _mm256_cmpeq_epi8(b, m_second))));
    }
    [[gnu::target("avx2")]] quint64 mask(const unsigned char* first,
                                         const unsigned char* second) const
    {
        // The upper half is widened before the shift, since a 32-bit value cannot be shifted by
        // 32.
        return half(first, second) | static_cast<quint64>(half(first + 32, second + 32)) << 32;
    }
    __m256i m_first;
    __m256i m_second;
};
#endif

// Inlined into each scan function below, so that the probe's instructions are those the
// function is compiled for.
template <typename Probe>
[[gnu::always_inline]] inline void scanWith(const FoldedNames& names, std::string_view needle,
                                            size_t probe, size_t second, const AllowedRows* allowed,
                                            std::vector<int>& rows)
{
    const unsigned char* const bytes = names.bytes;
    const NameStarts& starts = *names.starts;
    const size_t total = starts[names.rows];
    const size_t length = needle.size();
    // Also keeps total - length below from wrapping around.
    if (length > total)
        return;
    const auto* const wanted = reinterpret_cast<const unsigned char*>(needle.data());
    // The probes are the whole needle when it is one or two characters long.
    const bool probed = length == 1 || (length == 2 && probe != second);
    const size_t lastPlace = total - length;
    const size_t reach = std::max(probe, second);
    const Probe probes(wanted[probe], wanted[second]);
    // Only grows, as the places do, so that rowOf can start from the last hit's row.
    size_t row = 0;
    size_t at = 0;
    while (at <= lastPlace) {
        quint64 mask = 0;
        size_t places = kPlacesPerStep;
        if (at + reach + kPlacesPerStep <= total) {
            mask = probes.mask(bytes + at + probe, bytes + at + second);
        } else { // the last places, where a whole step would read beyond the buffer
            // With 100 bytes and a needle of 3 the last place is 97, so a step from 64 tests 34
            // places.
            places = std::min(places, lastPlace - at + 1);
            for (size_t i = 0; i < places; ++i)
                mask |= static_cast<quint64>(bytes[at + i + probe] == wanted[probe] &&
                                             bytes[at + i + second] == wanted[second])
                        << i;
        }
        size_t next = at + places;
        while (mask != 0) {
            const size_t place = at + static_cast<size_t>(std::countr_zero(mask));
            row = rowOf(starts, names.rows, row, place);
            const size_t end = starts[row + 1];
            // A hit may straddle two names or, in a whole step, lie past lastPlace; this test
            // rejects both before the comparison reads any byte.
            bool found = place + length <= end;
            for (size_t i = 0; found && !probed && i < length; ++i)
                found = bytes[place + i] == wanted[i];
            if (found) {
                // A row that is not allowed still counts as found, so its remaining hits are
                // skipped too.
                if (isAllowed(allowed, row))
                    rows.push_back(static_cast<int>(row));
                // One match is enough for a row: go on with the next name.
                if (end >= at + places) {
                    next = end;
                    break;
                }
                // Here end lies inside the step, so the shift is below 64: with at 128 and end
                // 140, bits 0 to 11 go and place 140 is the next that can count.
                mask &= ~quint64(0) << (end - at);
            } else {
                mask &= mask - 1;
            }
        }
        at = next;
    }
}

// The same, name by name: for a needle whose probed bytes most names hold, where most rows
// match and a match ends the name's search.
template <typename Probe>
[[gnu::always_inline]] inline void scanRowsWith(const FoldedNames& names, std::string_view needle,
                                                size_t probe, size_t second,
                                                const AllowedRows* allowed, std::vector<int>& rows)
{
    const unsigned char* const bytes = names.bytes;
    const NameStarts& starts = *names.starts;
    const size_t total = starts[names.rows];
    const size_t length = needle.size();
    const auto* const wanted = reinterpret_cast<const unsigned char*>(needle.data());
    const bool probed = length == 1 || (length == 2 && probe != second);
    const size_t reach = std::max(probe, second);
    const Probe probes(wanted[probe], wanted[second]);
    // Whether the name from start to end holds the needle.
    const auto holds = [&](size_t start, size_t end) __attribute__((always_inline))
    {
        // A name shorter than the needle fails the condition at once, which also keeps end -
        // length from wrapping.
        for (size_t at = start; at + length <= end; at += kPlacesPerStep) {
            const size_t places = std::min(kPlacesPerStep, end - length - at + 1);
            quint64 mask = 0;
            if (at + reach + kPlacesPerStep <= total) {
                mask = probes.mask(bytes + at + probe, bytes + at + second);
                // Places where the needle would run past the name's end are cut off, as the step
                // may have read on into the next names. A name of 20 bytes and a needle of 3 leave
                // 18 places, the low 18 bits. A full 64 needs no cut, and a shift by 64 would be
                // undefined.
                if (places < kPlacesPerStep)
                    mask &= (quint64(1) << places) - 1;
            } else {
                for (size_t i = 0; i < places; ++i)
                    mask |= static_cast<quint64>(bytes[at + i + probe] == wanted[probe] &&
                                                 bytes[at + i + second] == wanted[second])
                            << i;
            }
            for (; mask != 0; mask &= mask - 1) {
                const size_t place = at + static_cast<size_t>(std::countr_zero(mask));
                bool found = true;
                // No test against end is needed here, as the mask holds only places where the
                // needle fits.
                for (size_t i = 0; found && !probed && i < length; ++i)
                    found = bytes[place + i] == wanted[i];
                if (found)
                    return true;
            }
        }
        return false;
    };
    // Without a filter, each name's end serves as the next one's start, so a boundary is looked up
    // once.
    if (!allowed) {
        size_t start = starts[0];
        for (size_t row = 0; row < names.rows; ++row) {
            const size_t end = starts[row + 1];
            if (holds(start, end))
                rows.push_back(static_cast<int>(row));
            start = end;
        }
        return;
    }
    // Jumps from set bit to set bit: bit 5 of word 2 is row 133. Bits at or beyond names.rows must
    // be clear, as nothing here compares row with it.
    for (size_t word = 0; word < allowed->size(); ++word) {
        for (quint64 bits = (*allowed)[word]; bits != 0; bits &= bits - 1) {
            const size_t row = word * 64 + static_cast<size_t>(std::countr_zero(bits));
            if (holds(starts[row], starts[row + 1]))
                rows.push_back(static_cast<int>(row));
        }
    }
}

void scanPortable(const FoldedNames& names, std::string_view needle, size_t probe, size_t second,
                  bool byRows, const AllowedRows* allowed, std::vector<int>& rows)
{
    if (byRows)
        scanRowsWith<PortableProbe>(names, needle, probe, second, allowed, rows);
    else
        scanWith<PortableProbe>(names, needle, probe, second, allowed, rows);
}

#if KV_NAME_SCAN_X86
void scanSse2(const FoldedNames& names, std::string_view needle, size_t probe, size_t second,
              bool byRows, const AllowedRows* allowed, std::vector<int>& rows)
{
    if (byRows)
        scanRowsWith<Sse2Probe>(names, needle, probe, second, allowed, rows);
    else
        scanWith<Sse2Probe>(names, needle, probe, second, allowed, rows);
}

// Carries the same target as Avx2Probe's methods, which is what lets them be inlined here. On a
// processor without AVX2 it would end in an illegal instruction, so canRun has to be asked first.
[[gnu::target("avx2")]] void scanAvx2(const FoldedNames& names, std::string_view needle,
                                      size_t probe, size_t second, bool byRows,
                                      const AllowedRows* allowed, std::vector<int>& rows)
{
    if (byRows)
        scanRowsWith<Avx2Probe>(names, needle, probe, second, allowed, rows);
    else
        scanWith<Avx2Probe>(names, needle, probe, second, allowed, rows);
}
#endif

} // namespace

bool canRun(NameScan scan)
{
    switch (scan) {
    case NameScan::Portable:
        return true;
#if KV_NAME_SCAN_X86
    case NameScan::Sse2:
        return true;
    case NameScan::Avx2: {
        // The processor is asked once, on the first call, and the answer kept.
        static const bool available = __builtin_cpu_supports("avx2");
        return available;
    }
#else
    case NameScan::Sse2:
    case NameScan::Avx2:
        return false;
#endif
    }
    return false;
}

NameScan bestNameScan()
{
    for (const NameScan scan : {NameScan::Avx2, NameScan::Sse2}) {
        if (canRun(scan))
            return scan;
    }
    return NameScan::Portable;
}

const char* nameScanName(NameScan scan)
{
    switch (scan) {
    case NameScan::Portable:
        return "portable";
    case NameScan::Sse2:
        return "SSE2";
    case NameScan::Avx2:
        return "AVX2";
    }
    return "?";
}

std::vector<int> rowsContaining(const FoldedNames& names, std::string_view needle,
                                const NeedleProbes& probes, const AllowedRows* allowed,
                                NameScan scan)
{
    std::vector<int> rows;
    // Address space for every row: only the pages that the result fills are ever touched, and
    // a large result is not copied while it grows.
    rows.reserve(names.rows);
    // An empty needle has no bytes to probe, so it never gets to the scans.
    if (needle.empty()) {
        for (size_t row = 0; row < names.rows; ++row) {
            if (isAllowed(allowed, row))
                rows.push_back(static_cast<int>(row));
        }
        return rows;
    }
    // Returns before starts is read, so an empty set of names may leave it null.
    if (names.rows == 0)
        return rows;
    const size_t probe = probes.probe;
    const size_t second = probes.second;
    // Preconditions for the caller to keep, since Q_ASSERT is compiled out of release builds: both
    // places index into the needle and also offset the reads of the buffer.
    Q_ASSERT(probe < needle.size() && second < needle.size() && canRun(scan));
    // Counts occurrences, not names, so it is an estimate: for 100,000 names, 50,000 occurrences
    // or more choose the row loop. The choice affects speed alone, as both loops give the same
    // rows.
    const bool byRows = probes.probeOccurrences >= names.rows / 2;
#if KV_NAME_SCAN_X86
    if (scan == NameScan::Avx2) {
        scanAvx2(names, needle, probe, second, byRows, allowed, rows);
        return rows;
    }
    if (scan == NameScan::Sse2) {
        scanSse2(names, needle, probe, second, byRows, allowed, rows);
        return rows;
    }
#endif
    scanPortable(names, needle, probe, second, byRows, allowed, rows);
    return rows;
}

} // namespace kv
