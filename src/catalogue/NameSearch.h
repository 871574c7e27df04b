#pragma once

#include "catalogue/CompactNumbers.h"

#include <QtGlobal>
#include <cstddef>
#include <string_view>
#include <vector>

namespace kv {

// Folded names one after another, one byte per character; row r's name runs from starts[r]
// to starts[r + 1], so starts holds rows + 1 entries.
struct FoldedNames
{
    const unsigned char* bytes = nullptr;
    const NameStarts* starts = nullptr;
    size_t rows = 0;
};

// A bit for each row that the other conditions of a selection let into the result; none for
// a selection without them, which lets every row in.
using AllowedRows = std::vector<quint64>;

inline bool isAllowed(const AllowedRows* allowed, size_t row)
{
    return !allowed || (((*allowed)[row / 64] >> (row % 64)) & 1U);
}

// The instruction sets the name scan can use; each gives the same rows.
enum class NameScan
{
    Portable, // plain C++, any processor
    Sse2,     // every x86-64 processor
    Avx2,     // where the processor has it
};

// The best scan this processor runs.
NameScan bestNameScan();
// Whether this processor (and this build) runs the scan.
bool canRun(NameScan scan);
const char* nameScanName(NameScan scan);

// The two places of a needle whose bytes are probed first, the rarest ones for the fewest
// false places, and how often the first of them occurs in the names.
struct NeedleProbes
{
    size_t probe = 0;
    size_t second = 0;
    quint64 probeOccurrences = 0;
};

// The allowed rows whose name holds the needle, in row order; every allowed row for an empty
// needle. The
// buffer is searched for the places where the needle's two probed bytes stand at their
// distance, 64 places in one step with the widest instructions the processor has; only those
// places are compared whole. When most names hold the probed bytes, the names are searched one
// by one instead, each only up to its first match, and the rows not allowed are passed over.
std::vector<int> rowsContaining(const FoldedNames& names, std::string_view needle,
                                const NeedleProbes& probes, const AllowedRows* allowed = nullptr,
                                NameScan scan = bestNameScan());

} // namespace kv
