#pragma once

#include <QStringView>
#include <string>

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

} // namespace kv
