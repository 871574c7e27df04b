#include "catalogue/CatalogueFilter.h"

#include "catalogue/PriceFields.h"

namespace kv {

CatalogueStatement buildCatalogueQuery(CatalogueAction action, const CatalogueFilter& filter,
                                       const QString& tableFile, const QString& priceColumn)
{
    CatalogueStatement statement = fullCatalogue(tableFile, priceColumn);
    switch (action) {
    case CatalogueAction::SearchChanged:
        // The text as typed: an empty text matches every name.
        statement.nameContains = filter.searchText;
        if (filter.categoryListShown)
            statement.categoryContains = filter.selectedCategory;
        statement.inStockOnly = filter.inStockTicked;
        break;
    case CatalogueAction::CategoriesToggled:
        // Turning categories off shows everything, whatever the stock box says.
        if (filter.categoriesTicked) {
            statement.categoryContains = filter.selectedCategory;
            statement.inStockOnly = filter.inStockTicked;
        }
        break;
    case CatalogueAction::CategoryChosen:
        statement.categoryContains = filter.selectedCategory;
        statement.inStockOnly = filter.inStockTicked;
        break;
    case CatalogueAction::InStockToggled:
        if (filter.categoryListShown)
            statement.categoryContains = filter.selectedCategory;
        statement.inStockOnly = filter.inStockTicked;
        break;
    case CatalogueAction::PriceTierChosen:
        // Decided by the box, not the list: the two differ only after a failed category fill.
        if (filter.categoriesTicked)
            statement.categoryContains = filter.selectedCategory;
        statement.inStockOnly = filter.inStockTicked;
        break;
    }
    return statement;
}

bool emptiesSearch(CatalogueAction action)
{
    return action != CatalogueAction::SearchChanged;
}

CatalogueStatement categoryList(const QString& tableFile)
{
    return distinctValues(tableFile, kCategoryField);
}

} // namespace kv
