#include "catalogue/AdminKeySequence.h"

#include <Qt>
#include <array>
#include <string_view>

namespace kv {
namespace {

constexpr std::string_view kSequence = "VOLTK";

// The Russian ЙЦУКЕН layout over the Latin QWERTY keys, letter by letter from А to Я.
constexpr std::array<char, 32> kLatinOfCyrillic = {
    'F', ',', 'D', 'U', 'L', 'T', ';', 'P', 'B', 'Q', 'R', 'K', 'V', 'Y',  'J', 'G',
    'H', 'C', 'N', 'E', 'A', '[', 'W', 'X', 'I', 'O', ']', 'S', 'M', '\'', '.', 'Z'};

} // namespace

int latinLetterKey(int key)
{
    constexpr int kCyrillicA = 0x410; // Qt's key codes of letters are their capitals
    if (key >= kCyrillicA && key < kCyrillicA + static_cast<int>(kLatinOfCyrillic.size()))
        return kLatinOfCyrillic[static_cast<size_t>(key - kCyrillicA)];
    if (key == 0x401) // Ё
        return '`';
    return key;
}

bool advanceAdminKeySequence(int& position, int key, bool ctrlHeld)
{
    // The Ctrl press itself may come before the modifier state shows Ctrl.
    if (!ctrlHeld && key != Qt::Key_Control)
        return false;
    if (position < 1 || position > static_cast<int>(kSequence.size()) ||
        latinLetterKey(key) != kSequence[static_cast<size_t>(position - 1)]) {
        position = 1;
        return false;
    }
    if (position < static_cast<int>(kSequence.size())) {
        ++position;
        return false;
    }
    position = 1;
    return true;
}

} // namespace kv
