#pragma once

namespace kv {

// What the price-list update needs of the main window, which owns the catalogue and the news.
class PriceListWindow
{
public:
    virtual ~PriceListWindow() = default;

    // Frees the table file for its replacement.
    virtual void closeCatalogue() = 0;
    // After a replacement that failed: the catalogue as it was before closeCatalogue().
    virtual void reopenCatalogue() = 0;
    // The whole new list in the catalogue, the window in its state "price table present".
    virtual void showNewPriceList() = 0;
    // Loads the news file into the news view; throws Error when it cannot be read.
    virtual void showNews() = 0;
    // The news tab blinks until the user next changes page.
    virtual void startNewsBlinking() = 0;
};

} // namespace kv
