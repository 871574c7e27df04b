#pragma once

#include <QStyledItemDelegate>
#include <functional>

namespace kv {

// Draws the catalogue's cells the usual way after a hook has had its say on the colours:
// the hook runs for every cell at every paint, so it must be cheap and must not throw.
class CatalogueCellDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using CellHook = std::function<void(const QModelIndex&, QStyleOptionViewItem&)>;
    CatalogueCellDelegate(CellHook hook, QObject* parent);

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    CellHook m_hook;
};

// Sets a cell's text colour, also for the selected row.
void setCellTextColour(QStyleOptionViewItem& option, const QColor& colour);

} // namespace kv
