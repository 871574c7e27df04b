#pragma once

#include "platform/TextCodec.h"

#include <QStringView>
#include <array>
#include <optional>
#include <string>
#include <utility>

namespace kv {

// The catalogue search ignores letter case for Latin and Cyrillic and treats ё as е, the way
// people type goods names. Other characters stay as they are.
constexpr char16_t foldChar(char16_t c)
{
    if (c >= u'A' && c <= u'Z')
        return static_cast<char16_t>(c + (u'a' - u'A'));
    if (c >= u'А' && c <= u'Я')
        return static_cast<char16_t>(c + (u'а' - u'А'));
    if (c == u'Ё' || c == u'ё')
        return u'е';
    if (c >= u'\u0400' && c <= u'\u040F') // Ѐ to Џ: the capitals of the other Cyrillic letters
        return static_cast<char16_t>(c + 0x50);
    return c;
}

std::u16string foldText(QStringView text);

// The same folding kept in a table's own single-byte code page, so that names are held and
// searched one byte per character: every byte stands for the first byte of the code page
// whose character folds the same way.
class CodePageFold
{
public:
    explicit CodePageFold(CodePage page);

    unsigned char fold(unsigned char byte) const { return m_fold[byte]; }
    // The folded bytes of a text; nullopt when one of its characters is none of the code
    // page's, so that no name of the table can hold the text.
    std::optional<std::string> foldText(QStringView text) const;

private:
    std::array<unsigned char, 256> m_fold{};
    // Folded character -> its byte, sorted by character.
    std::array<std::pair<char16_t, unsigned char>, 256> m_byteOf{};
    size_t m_distinct = 0;
};

} // namespace kv
