#pragma once

#include <vector>

namespace kv::demo {

// One kind of goods of the demo distributor. A name is one choice from each part, joined by
// blanks ("Бумага А4" + "SvetoCopy" + "80г/м2" + "500л"), so every family yields the cross
// product of its parts. Texts are UTF-8.
struct GoodsFamily
{
    const char* category;
    const char* unit;
    int minRetailRoubles;
    int maxRetailRoubles;
    std::vector<std::vector<const char*>> parts;
};

// The assortment of an office and household wholesaler. Some categories are contained in
// others' text ("Картриджи" in "Картриджи HP"), as real price lists have them.
const std::vector<GoodsFamily>& demoGoodsFamilies();

} // namespace kv::demo
