// The order area of the main window: the catalogue's double click adds goods, the order
// grid's double click and context menu change and remove lines, "Очистить" clears.
#include "forms/MainWindow.h"

#include "catalogue/CatalogueQuery.h"
#include "catalogue/PriceFields.h"
#include "forms/ErrorHandler.h"
#include "forms/ExportDialog.h"
#include "order/OrderEditor.h"
#include "order/TextGridModel.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableView>

namespace kv {

void TForm1::connectOrderHandlers()
{
    connect(DBGrid1, &QAbstractItemView::doubleClicked, this,
            guarded([this] { DBGrid1DblClick(); }));
    connect(StringGrid1, &QAbstractItemView::doubleClicked, this,
            guarded([this] { StringGrid1DblClick(); }));
    connect(StringGrid1, &QWidget::customContextMenuRequested, this,
            guarded([this](const QPoint& position) {
                PopupMenu2->popup(StringGrid1->viewport()->mapToGlobal(position));
            }));
    connect(N10, &QAction::triggered, this, guarded([this] { N10Click(); }));
    connect(BitBtn6, &QPushButton::clicked, this, guarded([this] { BitBtn6Click(); }));
    connect(BitBtn9, &QPushButton::clicked, this, guarded([this] { BitBtn9Click(); }));

    connect(m_order, &OrderEditor::gridEnabled, StringGrid1,
            [this] { StringGrid1->setEnabled(true); });
    connect(m_order, &OrderEditor::totalShown, Label1, &QLabel::setText);
    connect(m_order, &OrderEditor::currentRowMoved, this, [this](int row) { selectOrderRow(row); });
    // A new line shows at once, however long the order.
    connect(m_orderGrid, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int, int last) {
                StringGrid1->scrollTo(m_orderGrid->index(last, 0));
            });
}

bool TForm1::isOrderGridRightPress(QObject* watched, QEvent* event) const
{
    if (watched != StringGrid1->viewport())
        return false;
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick)
        return false;
    return static_cast<const QMouseEvent*>(event)->button() == Qt::RightButton;
}

void TForm1::DBGrid1DblClick()
{
    // The press of the double click has made the row current in the query.
    const std::optional<QStringList> goods =
        currentGoodsTexts({kCodeField, kNameField, kUnitField, m_state.priceColumn});
    if (!goods)
        return;
    m_order->addGoods({goods->at(0), goods->at(1), goods->at(2), goods->at(3)});
}

void TForm1::StringGrid1DblClick()
{
    m_order->changeQuantity(currentOrderRow());
}

void TForm1::N10Click()
{
    m_order->removeLine(currentOrderRow());
}

void TForm1::BitBtn6Click()
{
    m_order->clear();
}

void TForm1::BitBtn9Click()
{
    if (!m_windows.exportDialog)
        return;
    m_windows.exportDialog->setOrderGrid(m_orderGrid);
    m_windows.exportDialog->exec();
}

// Before the user has selected anything the first row, the titles, is current.
int TForm1::currentOrderRow() const
{
    const QModelIndex current = StringGrid1->currentIndex();
    return current.isValid() ? current.row() : 0;
}

void TForm1::selectOrderRow(int row)
{
    StringGrid1->selectionModel()->setCurrentIndex(m_orderGrid->index(row, 0),
                                                   QItemSelectionModel::ClearAndSelect |
                                                       QItemSelectionModel::Rows);
}

} // namespace kv
