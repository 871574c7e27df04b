/*
 * Folds text for searching, either as UTF-16 or as bytes of one code page. The constructor builds
 * both tables that the byte folding needs, and nothing changes them later. Names folded byte by
 * byte and a search text folded by foldText can be compared directly, since both use the same byte
 * for a folded character.
 */
#include "catalogue/CaseFold.h"

#include <algorithm>

namespace kv {

std::u16string foldText(QStringView text)
{
    std::u16string folded;
    folded.reserve(static_cast<size_t>(text.size()));
    for (const QChar c : text)
        folded.push_back(foldChar(c.unicode()));
    return folded;
}

CodePageFold::CodePageFold(CodePage page)
{
    const std::array<char16_t, 256>& decode = codePageTable(page);
    for (size_t byte = 0; byte < 256; ++byte) {
        const char16_t folded = foldChar(decode[byte]);
        const auto end = m_byteOf.cbegin() + static_cast<std::ptrdiff_t>(m_distinct);
        const auto known = std::find_if(m_byteOf.cbegin(), end,
                                        [&](const auto& entry) { return entry.first == folded; });
        // Where "A" is byte 65 and "a" is byte 97, 65 comes first and stands for itself, and 97
        // then folds to 65.
        if (known != end) {
            m_fold[byte] = known->second;
        } else {
            m_fold[byte] = static_cast<unsigned char>(byte);
            m_byteOf[m_distinct++] = {folded, static_cast<unsigned char>(byte)};
        }
    }
    // The binary search in foldText needs this order. The unused entries past m_distinct stay out
    // of it.
    std::sort(m_byteOf.begin(), m_byteOf.begin() + static_cast<std::ptrdiff_t>(m_distinct));
}

std::optional<std::string> CodePageFold::foldText(QStringView text) const
{
    std::string folded;
    folded.reserve(static_cast<size_t>(text.size()));
    const auto end = m_byteOf.cbegin() + static_cast<std::ptrdiff_t>(m_distinct);
    for (const QChar c : text) {
        const char16_t wanted = foldChar(c.unicode());
        const auto found =
            std::lower_bound(m_byteOf.cbegin(), end, wanted,
                             [](const auto& entry, char16_t key) { return entry.first < key; });
        if (found == end || found->first != wanted)
            return std::nullopt;
        folded.push_back(static_cast<char>(found->second));
    }
    return folded;
}

} // namespace kv
