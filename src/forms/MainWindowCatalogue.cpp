// The catalogue area of the main window: the filter handlers, the grid's status texts,
// copies and red marking of new goods, the price tiers and the administrator sequence.
#include "forms/MainWindow.h"

#include "catalogue/AdminKeySequence.h"
#include "catalogue/CatalogueModel.h"
#include "catalogue/CatalogueQuery.h"
#include "catalogue/CatalogueTexts.h"
#include "catalogue/NewGoods.h"
#include "catalogue/PriceFields.h"
#include "catalogue/PriceTiers.h"
#include "forms/CatalogueCellDelegate.h"
#include "forms/ErrorHandler.h"
#include "forms/MessageBox.h"
#include "platform/Clipboard.h"
#include "platform/Error.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QTableView>

namespace kv {

void TForm1::connectCatalogueHandlers()
{
    connect(Edit1, &QLineEdit::textChanged, this, guarded([this] { Edit1Change(); }));
    connect(CheckBox1, &QCheckBox::clicked, this, guarded([this] { CheckBox1Click(); }));
    connect(ListBox1, &QListWidget::currentRowChanged, this, guarded([this] { ListBox1Click(); }));
    connect(CheckBox2, &QCheckBox::clicked, this, guarded([this] { CheckBox2Click(); }));
    connect(cbegg, &QComboBox::editTextChanged, this,
            guarded([this](const QString& text) { cbeggChange(text); }));

    connect(DBGrid1, &QAbstractItemView::clicked, this, guarded([this] { DBGrid1CellClick(); }));
    connect(DBGrid1, &QWidget::customContextMenuRequested, this,
            guarded([this](const QPoint& position) { DBGrid1ContextMenu(position); }));
    DBGrid1->setItemDelegate(new CatalogueCellDelegate(
        [this](int row, const QDate& today) { return DBGrid1DrawColumnCell(row, today); },
        DBGrid1));
    connect(N8, &QAction::triggered, this, guarded([this] { N8Click(); }));
    connect(N9, &QAction::triggered, this, guarded([this] { N9Click(); }));
    connect(N7, &QAction::triggered, this, guarded([this] { N7Click(); }));
}

CatalogueFilter TForm1::catalogueFilter() const
{
    const QListWidgetItem* selected = ListBox1->currentItem();
    return CatalogueFilter{Edit1->text(), CheckBox1->isChecked(), !ListBox1->isHidden(),
                           selected ? selected->text() : QString(), CheckBox2->isChecked()};
}

CatalogueStatement TForm1::catalogueStatement(CatalogueAction action) const
{
    return buildCatalogueQuery(action, catalogueFilter(),
                               m_state.priceTableName + QStringLiteral(".dbf"),
                               m_state.priceColumn);
}

void TForm1::runCatalogueQuery(const CatalogueStatement& statement)
{
    DataSource1->setPriceField(m_state.priceColumn);
    Query1->close();
    Query1->setStatement(statement);
    Query1->open();
}

// The handler's own query follows at once, so the box's change notification is not run.
void TForm1::emptySearchBoxFor(CatalogueAction action)
{
    if (!emptiesSearch(action))
        return;
    const QSignalBlocker quiet(Edit1);
    Edit1->clear();
}

void TForm1::Edit1Change()
{
    runCatalogueQuery(catalogueStatement(CatalogueAction::SearchChanged));
}

void TForm1::CheckBox1Click()
{
    emptySearchBoxFor(CatalogueAction::CategoriesToggled);
    if (!CheckBox1->isChecked()) {
        {
            const QSignalBlocker quiet(ListBox1);
            ListBox1->clear();
        }
        openFullCatalogue();
        ListBox1->hide();
        return;
    }
    fillCategoryList();
}

void TForm1::fillCategoryList()
{
    // Whatever fails, the red marking comes back: the flag only covers the category query.
    m_state.categoryListing = true;
    const auto listingOver = qScopeGuard([this] { m_state.categoryListing = false; });

    Query1->close();
    Query1->setStatement(categoryList(m_state.priceTableName + QStringLiteral(".dbf")));
    Query1->open();
    Query1->first();
    {
        const QSignalBlocker quiet(ListBox1);
        ListBox1->setUpdatesEnabled(false);
        const auto repaint = qScopeGuard([this] { ListBox1->setUpdatesEnabled(true); });
        ListBox1->clear();
        for (; !Query1->eof(); Query1->next())
            ListBox1->addItem(Query1->fieldText(kCategoryField));
        // Picking the first entry is not the user's choice: the status bar keeps its text.
        // A table without rows leaves the list empty and the category open to all.
        if (ListBox1->count() > 0)
            ListBox1->setCurrentRow(0);
    }
    runCatalogueQuery(catalogueStatement(CatalogueAction::CategoriesToggled));
    ListBox1->show();
}

void TForm1::ListBox1Click()
{
    emptySearchBoxFor(CatalogueAction::CategoryChosen);
    const QListWidgetItem* selected = ListBox1->currentItem();
    StatusBar1Panel0->setText(selected ? selected->text() : QString());
    runCatalogueQuery(catalogueStatement(CatalogueAction::CategoryChosen));
}

void TForm1::CheckBox2Click()
{
    emptySearchBoxFor(CatalogueAction::InStockToggled);
    runCatalogueQuery(catalogueStatement(CatalogueAction::InStockToggled));
}

void TForm1::cbeggChange(const QString& text)
{
    emptySearchBoxFor(CatalogueAction::PriceTierChosen);
    if (const std::optional<QString> field = priceTierField(text))
        m_state.priceColumn = *field;
    runCatalogueQuery(catalogueStatement(CatalogueAction::PriceTierChosen));
}

std::optional<QStringList> TForm1::currentGoodsTexts(const QStringList& fields)
{
    if (!Query1->isOpen() || Query1->eof())
        return std::nullopt; // no goods shown: nothing to read, nothing changed
    if (std::optional<QStringList> texts = Query1->currentRowTexts(fields))
        return texts;
    // The row shown is not what the file holds now: the user sees the catalogue as the file
    // is and chooses again, or learns that the price list has to be loaded anew.
    try {
        Query1->reload();
    } catch (const Error& failure) {
        throw Error(catalogueUnreadableText(failure.message()));
    }
    showMessage(catalogueReopenedText());
    return std::nullopt;
}

void TForm1::showCurrentGoods()
{
    StatusBar1Panel1->setText(
        goodsStatusText(Query1->fieldText(kCodeField), Query1->fieldText(kNameField)));
}

void TForm1::DBGrid1CellClick()
{
    showCurrentGoods();
}

void TForm1::DBGrid1KeyDown()
{
    showCurrentGoods();
}

void TForm1::DBGrid1KeyUp()
{
    showCurrentGoods();
}

void TForm1::catalogueGridKey(QObject* watched, QEvent* event)
{
    if (watched != DBGrid1 || !DBGrid1->isEnabled())
        return;
    if (event->type() == QEvent::KeyPress)
        runGuarded([this] { DBGrid1KeyDown(); });
    else if (event->type() == QEvent::KeyRelease)
        runGuarded([this] { DBGrid1KeyUp(); });
}

std::optional<QColor> TForm1::DBGrid1DrawColumnCell(int row, const QDate& today) const
{
    if (m_state.categoryListing || !DataSource1->isNewGoods(row, today, m_state.highlightDays))
        return std::nullopt;
    return QColor(Qt::red);
}

// A right click makes the clicked row current, so the copy takes that row.
void TForm1::DBGrid1ContextMenu(const QPoint& position)
{
    const QModelIndex clicked = DBGrid1->indexAt(position);
    if (clicked.isValid())
        DBGrid1->selectionModel()->setCurrentIndex(clicked, QItemSelectionModel::ClearAndSelect |
                                                                QItemSelectionModel::Rows);
    PopupMenu1->popup(DBGrid1->viewport()->mapToGlobal(position));
}

// A copy takes the row as the file holds it: a row the file no longer holds copies nothing.
void TForm1::N8Click()
{
    if (const std::optional<QStringList> goods = currentGoodsTexts({kCodeField}))
        copyToClipboard(goods->at(0));
}

void TForm1::N9Click()
{
    if (const std::optional<QStringList> goods = currentGoodsTexts({kNameField}))
        copyToClipboard(goods->at(0));
}

void TForm1::N7Click()
{
    const std::optional<QStringList> goods =
        currentGoodsTexts({kCodeField, kNameField, m_state.priceColumn});
    if (goods)
        copyToClipboard(goodsCopyText(goods->at(0), goods->at(1), goods->at(2)));
}

void TForm1::FormKeyDown(QKeyEvent& event)
{
    // Ctrl held down repeats its press on some systems; it is still held down once.
    if (event.key() == Qt::Key_Control && event.isAutoRepeat())
        return;
    const bool ctrlHeld = event.modifiers().testFlag(Qt::ControlModifier);
    if (advanceAdminKeySequence(m_state.adminKeyPosition, event.key(), ctrlHeld)) {
        cbegg->show();
        StaticText1->setText(QStringLiteral("Администратор"));
    }
}

} // namespace kv
