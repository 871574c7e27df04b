// "КВОРД-Сервис - Система заказов ...": the main window (TForm1), its areas in MainWindow*.cpp.
#pragma once

#include "catalogue/CatalogueFilter.h"
#include "forms/AppWindows.h"
#include "forms/NewsView.h"
#include "forms/SharedState.h"
#include "net/OrderMailWindow.h"
#include "net/PriceListWindow.h"

#include <QMainWindow>

#include <memory>
#include <optional>

class QAction;
class QCheckBox;
class QComboBox;
class QDate;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class QTextBrowser;
class QTimer;

namespace kv {

class Anchoring;
class CatalogueModel;
class CatalogueQuery;
class OrderDialogPrompts;
class OrderEditor;
class TextGridModel;

// The main window: holds the shared run-time state and the controls of every area of the
// program under their designer names (member and objectName), so the other windows and the
// operations of each area reach them as they are. Start-up (FormCreate) runs inside the
// construction, before the window is first shown.
class TForm1 : public QMainWindow, public PriceListWindow, public OrderMailWindow
{
    Q_OBJECT
public:
    // dataDir: the folder of the program's files, with a trailing separator.
    explicit TForm1(const QString& dataDir, QWidget* parent = nullptr);
    ~TForm1() override;

    // The dialogs are created after the main window; the entry point hands them over.
    void setWindows(const AppWindows& windows);
    const AppWindows& windows() const { return m_windows; }

    SharedState& state() { return m_state; }
    CatalogueQuery& query() { return *Query1; }
    TextGridModel& orderGrid() { return *m_orderGrid; }

    // State "price table present": the catalogue grid shows the query with the price field
    // of PriceColumn; then the full price list is opened.
    void bindCatalogue();
    void openFullCatalogue();

    // The price-list update's view of the window.
    void closeCatalogue() override;
    void reopenCatalogue() override;
    void showNewPriceList() override;
    void showNews() override;
    void startNewsBlinking() override;
    // The news tab's attention signal.
    bool isNewsTabHighlighted() const { return m_newsTabHighlighted; }

    // The order mail's and the assortment request's view of the window.
    ShownOrderGrid shownOrderGrid() const override;
    AssortmentRequest assortmentRequest() const override;

    // Options panel.
    QGroupBox* GroupBox1;
    QLabel* Image1;
    QLabel* Label5;
    QPushButton* BitBtn1;
    QPushButton* BitBtn4;
    QLabel* StaticText2;
    QLabel* StaticText1;
    QLabel* StaticText4;
    QLabel* streg;
    QLabel* Label6;
    QLabel* Label7;
    QListWidget* ListBox1;
    QCheckBox* CheckBox1;
    QPushButton* BitBtnExit;
    // Quick search.
    QGroupBox* GroupBox2;
    QLineEdit* Edit1;
    // Catalogue.
    QGroupBox* GroupBox3;
    QTableView* DBGrid1;
    QGroupBox* GroupBox4;
    QCheckBox* CheckBox2;
    QPushButton* Button1;
    QComboBox* cbegg;
    // Order.
    QGroupBox* GroupBox5;
    QTableView* StringGrid1;
    QLabel* Label8;
    QLabel* Label2;
    QLabel* Label1;
    QPushButton* BitBtn6;
    QPushButton* BitBtn9;
    QPushButton* BitBtn2;
    QPlainTextEdit* Memo1;
    // Pages.
    QTabWidget* PageControl1;
    QWidget* TabSheet1;
    QWidget* TabSheet2;
    QTabWidget* PageControl2;
    QWidget* TabSheet3;
    // Service page: the assortment request form.
    QGroupBox* GroupBox6;
    QLabel* Label4;
    QLabel* StaticText3;
    QGroupBox* GroupBox7;
    QLabel* Label3;
    QLineEdit* lborg;
    QLabel* Label10;
    QLineEdit* lbmail;
    QLabel* Label14;
    QLineEdit* lbcity;
    QLabel* Label15;
    QLineEdit* lbnaim;
    QLabel* Label16;
    QLineEdit* lbproiz;
    QLabel* Label17;
    QLineEdit* lbpart;
    QLabel* Label18;
    QLineEdit* lbperiod;
    QLabel* Label19;
    QLineEdit* lbobem;
    QLabel* Label9;
    QPlainTextEdit* reprime4;
    QPushButton* BitBtn8;
    QLabel* Label11;
    QLabel* Label12;
    QWidget* TabSheet5;
    QLabel* Label13;
    QTextBrowser* RichEdit1;
    // Status bar panels: the chosen category, the current catalogue row.
    QLabel* StatusBar1Panel0;
    QLabel* StatusBar1Panel1;
    // Menus.
    QAction* N2;
    QAction* N6;
    QAction* N11;
    QAction* N4;
    QMenu* PopupMenu1;
    QAction* N8;
    QAction* N9;
    QAction* N7;
    QMenu* PopupMenu2;
    QAction* N10;
    QTimer* Timer1;
    // The catalogue query and the model the grid shows it through.
    CatalogueQuery* Query1;
    CatalogueModel* DataSource1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void createPages();
    void createOptionsPanel(Anchoring& page);
    void createSearchAndCatalogue(Anchoring& page);
    void createOrderArea(Anchoring& page);
    void createServiceAndNewsPages();
    void createServicePage();
    void createStatusBar();
    void createMenus();
    void connectHandlers();
    void fitToDesignedClientArea();
    void followQueryCurrentRow();
    void selectCatalogueRow(int row);
    void connectCatalogueHandlers();
    // Key presses and releases of the catalogue grid, seen before the grid acts on them.
    void catalogueGridKey(QObject* watched, QEvent* event);
    void connectOrderHandlers();
    // True when the event is a right-button press on the order grid, which must not move its
    // selection: the context menu acts on the line the user selected before.
    bool isOrderGridRightPress(QObject* watched, QEvent* event) const;

    void FormCreate();
    // openCatalogue off: the profile names no price column, and the user has been told so.
    void enterPriceTablePresent(bool openCatalogue);
    void enterPriceTableMissing();
    void restoreSavedOrder();
    // Key preview: the main window sees every key press before the focused control.
    void FormKeyDown(QKeyEvent& event);

    // The catalogue filters: each reads the controls and runs the query built from them.
    CatalogueFilter catalogueFilter() const;
    CatalogueStatement catalogueStatement(CatalogueAction action) const;
    void runCatalogueQuery(const CatalogueStatement& statement);
    void emptySearchBoxFor(CatalogueAction action);
    void fillCategoryList();
    void Edit1Change();
    void CheckBox1Click();
    void ListBox1Click();
    void CheckBox2Click();
    void cbeggChange(const QString& text);

    // The catalogue view.
    // The named fields of the current row as the file holds them now. Nothing when the file
    // has changed under the catalogue: the catalogue is then opened anew and the user told so
    // (Error when the file cannot be read any more).
    std::optional<QStringList> currentGoodsTexts(const QStringList& fields);
    void showCurrentGoods();
    void DBGrid1CellClick();
    void DBGrid1KeyDown();
    void DBGrid1KeyUp();
    // The colour of a row's cells (new goods in red), decided once per row and paint.
    std::optional<QColor> DBGrid1DrawColumnCell(int row, const QDate& today) const;
    void DBGrid1ContextMenu(const QPoint& position);
    void N8Click();
    void N9Click();
    void N7Click();

    // The order.
    void DBGrid1DblClick();
    void StringGrid1DblClick();
    void N10Click();
    void BitBtn6Click();
    void BitBtn9Click();
    int currentOrderRow() const;
    void selectOrderRow(int row);

    // The price-list update and the news.
    void connectUpdateHandlers();
    void BitBtn1Click();
    void PageControl1Change();
    void Timer1Timer();
    void setNewsTabHighlighted(bool highlighted);
    QString newsFilePath() const;

    // The assortment request and the order mail: both ask in the question dialog first.
    void connectServiceHandlers();
    void BitBtn8Click();
    void BitBtn2Click();

    void BitBtnExitClick();
    void N2Click();
    void N6Click();
    void N4Click();
    void Button1Click();
    void BitBtn4Click();
    void N11Click();

    SharedState m_state;
    AppWindows m_windows;
    TextGridModel* m_orderGrid;
    std::unique_ptr<OrderDialogPrompts> m_orderPrompts;
    OrderEditor* m_order;
    bool m_shownBefore = false;
    NewsView m_news;
    bool m_newsTabHighlighted = false;
    bool m_catalogueOpenBeforeUpdate = false;
};

} // namespace kv
