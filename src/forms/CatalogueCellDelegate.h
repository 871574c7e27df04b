#pragma once

#include <QDate>
#include <QStyledItemDelegate>
#include <functional>
#include <optional>

class QAbstractItemView;

namespace kv {

// Draws the catalogue's cells the usual way, in the text colour that a hook picks for their
// row, if any. Every cell of a row follows its row, so the hook runs once per row and paint,
// not for every cell, and is given today's date as taken once when the paint began. It must be
// cheap and must not throw.
class CatalogueCellDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using RowHook = std::function<std::optional<QColor>(int row, const QDate& today)>;
    CatalogueCellDelegate(RowHook hook, QAbstractItemView* view);

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    RowHook m_hook;
    // The hook's answer for the last row it saw in this paint.
    mutable QDate m_today;
    mutable int m_row = -1;
    mutable std::optional<QColor> m_rowColour;
};

// Sets a cell's text colour, also for the selected row.
void setCellTextColour(QStyleOptionViewItem& option, const QColor& colour);

} // namespace kv
