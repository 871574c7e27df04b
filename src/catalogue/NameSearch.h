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

// The rows whose name holds the needle, in row order; every row for an empty needle. The
// buffer is searched for the places where two of the needle's bytes, those at positions probe
// and second (the rarest ones make the fewest false places), stand at their distance, 32 or 16
// places in one step where the processor allows; only those places are compared whole.
std::vector<int> rowsContaining(const FoldedNames& names, std::string_view needle, size_t probe,
                                size_t second, NameScan scan = bestNameScan());

} // namespace kv
