#include "catalogue/CaseFold.h"

namespace kv {

std::u16string foldText(QStringView text)
{
    std::u16string folded;
    folded.reserve(static_cast<size_t>(text.size()));
    for (const QChar c : text)
        folded.push_back(foldChar(c.unicode()));
    return folded;
}

} // namespace kv
