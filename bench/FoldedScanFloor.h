// The floor that a keystroke's name search is measured against: one pass of AVX2 compares
// over the folded names, one byte per character, counting the places where the needle's first
// and last bytes stand at its length. It finds no rows and builds no result: the least that
// any search of every name has to do. Also the search texts that cost a search the most.
#pragma once

#include "catalogue/PriceTable.h"

#include <QElapsedTimer>
#include <QString>

#include <algorithm>
#include <array>
#include <bit>
#include <string_view>
#include <utility>
#include <vector>

#include <immintrin.h>

namespace kv::bench {

[[gnu::target("avx2")]] inline size_t avx2FoldedScan(std::string_view names,
                                                     std::string_view needle)
{
    const __m256i first = _mm256_set1_epi8(needle.front());
    const __m256i last = _mm256_set1_epi8(needle.back());
    const size_t reach = needle.size() - 1;
    size_t places = 0;
    for (size_t at = 0; at + reach + 32 <= names.size(); at += 32) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(names.data() + at));
        const __m256i b =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(names.data() + at + reach));
        places += static_cast<size_t>(std::popcount(static_cast<unsigned>(_mm256_movemask_epi8(
            _mm256_and_si256(_mm256_cmpeq_epi8(a, first), _mm256_cmpeq_epi8(b, last))))));
    }
    return places;
}

// Median milliseconds of the floor scan for a search text.
inline double floorMilliseconds(const PriceTable& table, const QString& text, int runs)
{
    const std::string needle = table.fold().foldText(text).value_or(std::string());
    if (needle.empty() || !__builtin_cpu_supports("avx2"))
        return 0;
    std::vector<double> times;
    size_t places = 0;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        places += avx2FoldedScan(table.foldedNames(), needle);
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return places == size_t(-1) ? 0 : times[times.size() / 2];
}

// The most frequent letter, pair and triple of letters in the names, as texts: a text that
// most names hold makes the largest result, the hardest keystroke.
inline std::array<QString, 3> commonestTexts(const PriceTable& table)
{
    const std::string_view names = table.foldedNames();
    const auto& decode = codePageTable(table.dbf().codePage());
    const auto isLetter = [&](unsigned char byte) { return QChar(decode[byte]).isLetter(); };
    const auto textOf = [&](std::initializer_list<unsigned char> bytes) {
        QString text;
        for (const unsigned char byte : bytes)
            text.append(QChar(decode[byte]).toLower());
        return text;
    };
    std::vector<quint32> pairs(65536, 0);
    for (size_t i = 0; i + 1 < names.size(); ++i)
        ++pairs[static_cast<unsigned char>(names[i]) * 256U +
                static_cast<unsigned char>(names[i + 1])];
    std::array<quint32, 256> singles{};
    for (const char byte : names)
        ++singles[static_cast<unsigned char>(byte)];
    unsigned bestSingle = 0;
    for (unsigned byte = 0; byte < 256; ++byte) {
        if (isLetter(static_cast<unsigned char>(byte)) && singles[byte] > singles[bestSingle])
            bestSingle = byte;
    }
    unsigned bestPair = 0;
    for (unsigned pair = 0; pair < 65536; ++pair) {
        if (isLetter(static_cast<unsigned char>(pair >> 8)) &&
            isLetter(static_cast<unsigned char>(pair & 0xFF)) && pairs[pair] > pairs[bestPair])
            bestPair = pair;
    }
    // The commonest pair, followed by its commonest letter.
    std::array<quint32, 256> thirds{};
    for (size_t i = 0; i + 2 < names.size(); ++i) {
        if (static_cast<unsigned char>(names[i]) == (bestPair >> 8) &&
            static_cast<unsigned char>(names[i + 1]) == (bestPair & 0xFF))
            ++thirds[static_cast<unsigned char>(names[i + 2])];
    }
    unsigned bestThird = 0;
    for (unsigned byte = 0; byte < 256; ++byte) {
        if (isLetter(static_cast<unsigned char>(byte)) && thirds[byte] > thirds[bestThird])
            bestThird = byte;
    }
    const auto b = [](unsigned value) { return static_cast<unsigned char>(value); };
    return {textOf({b(bestSingle)}), textOf({b(bestPair >> 8), b(bestPair & 0xFF)}),
            textOf({b(bestPair >> 8), b(bestPair & 0xFF), b(bestThird)})};
}

} // namespace kv::bench
