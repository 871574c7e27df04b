/*
 * Colours catalogue text by row: a paint event on the viewport resets the cached date and row, and
 * the cells drawn after it share one hook answer until the row changes.
 */
#include "forms/CatalogueCellDelegate.h"

#include <QAbstractItemView>
#include <QEvent>

namespace kv {

CatalogueCellDelegate::CatalogueCellDelegate(RowHook hook, QAbstractItemView* view)
    : QStyledItemDelegate(view), m_hook(std::move(hook))
{
    // Filters installed later run first, so this sees each paint before the view draws.
    view->viewport()->installEventFilter(this);
}

bool CatalogueCellDelegate::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint) {
        m_today = QDate::currentDate();
        // No valid index has row -1, so the first cell drawn asks the hook again, even for the row
        // drawn last.
        m_row = -1;
    }
    return QStyledItemDelegate::eventFilter(watched, event);
}

void CatalogueCellDelegate::initStyleOption(QStyleOptionViewItem* option,
                                            const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (!m_today.isValid()) // asked before any paint
        m_today = QDate::currentDate();
    // Only the last row is remembered: cells in rows 3, 3, 4 call the hook twice, but 3, 4, 3
    // three times.
    if (index.row() != m_row) {
        m_row = index.row();
        m_rowColour = m_hook(m_row, m_today);
    }
    if (m_rowColour)
        setCellTextColour(*option, *m_rowColour);
}

void setCellTextColour(QStyleOptionViewItem& option, const QColor& colour)
{
    // Styles take the group from the widget's state, so setting all three keeps the colour when
    // the window is inactive.
    for (const QPalette::ColorGroup group :
         {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        option.palette.setColor(group, QPalette::Text, colour);
        option.palette.setColor(group, QPalette::HighlightedText, colour);
    }
}

} // namespace kv
