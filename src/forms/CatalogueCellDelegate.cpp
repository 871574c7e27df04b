#include "forms/CatalogueCellDelegate.h"

namespace kv {

CatalogueCellDelegate::CatalogueCellDelegate(CellHook hook, QObject* parent)
    : QStyledItemDelegate(parent), m_hook(std::move(hook))
{
}

void CatalogueCellDelegate::initStyleOption(QStyleOptionViewItem* option,
                                            const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    m_hook(index, *option);
}

void setCellTextColour(QStyleOptionViewItem& option, const QColor& colour)
{
    for (const QPalette::ColorGroup group :
         {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        option.palette.setColor(group, QPalette::Text, colour);
        option.palette.setColor(group, QPalette::HighlightedText, colour);
    }
}

} // namespace kv
