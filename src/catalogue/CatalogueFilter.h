#pragma once

#include "catalogue/CatalogueStatement.h"

#include <QString>

namespace kv {

// The user actions that choose what the catalogue shows.
enum class CatalogueAction
{
    SearchChanged,     // a character of the quick search typed or deleted
    CategoriesToggled, // "По категориям" ticked or cleared
    CategoryChosen,    // an entry of the category list picked
    InStockToggled,    // "Только в наличии" ticked or cleared
    PriceTierChosen    // a price tier chosen in administrator mode
};

// The state of the filter controls at the moment a handler runs.
struct CatalogueFilter
{
    QString searchText;
    bool categoriesTicked = false; // "По категориям"
    bool categoryListShown = false;
    QString selectedCategory;   // the list's selected entry
    bool inStockTicked = false; // "Только в наличии"
};

// The one place that turns an action and the controls into the catalogue selection: what the
// action leaves open. tableFile: the price table's file name; priceColumn: the field shown as
// the price.
CatalogueStatement buildCatalogueQuery(CatalogueAction action, const CatalogueFilter& filter,
                                       const QString& tableFile, const QString& priceColumn);

// Whether the action's handler empties the search box first: every action but the search.
bool emptiesSearch(CatalogueAction action);

// The distinct categories of the price table, in the order first met.
CatalogueStatement categoryList(const QString& tableFile);

} // namespace kv
