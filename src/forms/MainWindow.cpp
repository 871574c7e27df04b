/*
 * Builds the main window of the order program and brings it to its starting state. The constructor
 * makes the query, the models and the order editor, then the pages, status bar and menus, connects
 * the handlers and finally runs FormCreate, which reads the customer profile, completes
 * interrupted file work, binds the catalogue grid and restores the saved order. m_state carries
 * the data folder, profile, price column, table name and order total between these steps.
 * Afterwards the catalogue grid and the query follow each other's current row, and an
 * application-wide event filter watches key presses.
 */
#include "forms/MainWindow.h"

#include "catalogue/CatalogueModel.h"
#include "catalogue/CatalogueQuery.h"
#include "catalogue/CatalogueStatement.h"
#include "catalogue/PriceTiers.h"
#include "config/Configuration.h"
#include "forms/AboutWindow.h"
#include "forms/Anchoring.h"
#include "forms/DesignedControls.h"
#include "forms/DesignedPlacement.h"
#include "forms/ErrorHandler.h"
#include "forms/LegendWindow.h"
#include "forms/MessageBox.h"
#include "forms/OfflineTextBrowser.h"
#include "forms/OrderDialogPrompts.h"
#include "forms/Pictures.h"
#include "forms/ProgramVersion.h"
#include "forms/SettingsDialog.h"
#include "forms/WebsiteLinks.h"
#include "net/UpdateJournal.h"
#include "order/OrderEditor.h"
#include "order/OrderGrid.h"
#include "order/SavedOrder.h"
#include "order/TextGridModel.h"
#include "platform/Error.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

namespace kv {
namespace {

// The client area the page rectangles below are designed for: the catalogue box ends at 248 + 755
// = 1003 and the order box at 364 + 273 = 637. Changing it means changing those rectangles too.
constexpr QSize kTabClientSize(1003, 637);
// Both grids draw their rows as densely as the order grid is designed: 17 px.
constexpr int kGridRowHeight = 17;
// Column 0 of the catalogue grid (the category) is hidden.
constexpr int kFirstShownGridColumn = 1;

QGroupBox* groupBox(const QString& title, const char* name, QWidget* parent)
{
    return named(new QGroupBox(title, parent), name);
}

// Plain text: several labels show what the profile and the stamp files hold, as written.
QLabel* label(const QString& text, const char* name, QWidget* parent)
{
    QLabel* result = named(new QLabel(text, parent), name);
    result->setTextFormat(Qt::PlainText);
    return result;
}

QLabel* centredText(const QString& text, const char* name, QWidget* parent)
{
    QLabel* result = label(text, name, parent);
    result->setAlignment(Qt::AlignCenter);
    result->setWordWrap(true);
    return result;
}

QPushButton* button(const QString& text, const char* name, QWidget* parent,
                    QStyle::StandardPixmap glyph)
{
    auto* result = named(new QPushButton(text, parent), name);
    result->setIcon(result->style()->standardIcon(glyph));
    return result;
}

// Blocks until the dialog is closed. A null pointer is accepted and does nothing, so a command
// whose window was not supplied has no effect.
void showModal(QDialog* dialog)
{
    if (dialog)
        dialog->exec();
}

} // namespace

// The order of the steps matters. The models exist before the pages, since createOrderArea
// attaches m_orderGrid to its view; the handlers are connected once the controls and menu actions
// exist; FormCreate comes last, as it fills those controls and may already show messages.
TForm1::TForm1(const QString& dataDir, QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("Form1"));
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    setWindowIcon(iconPicture());
    m_state.dataDir = dataDir;

    Query1 = named(new CatalogueQuery(dataDir, this), "Query1");
    DataSource1 = named(new CatalogueModel(*Query1, this), "DataSource1");
    // A placeholder that gives the order view its columns while the pages are built; FormCreate
    // replaces it with emptyOrderGrid().
    m_orderGrid = named(new TextGridModel(TextGrid(kOrderColumnCount, 1), this), "OrderGrid");
    m_orderPrompts = std::make_unique<OrderDialogPrompts>(m_windows);
    m_order = new OrderEditor(dataDir, *m_orderGrid,
                              {m_state.orderTotal, m_state.currentItem, m_state.confirmFlag},
                              *m_orderPrompts, this);
    Timer1 = named(new QTimer(this), "Timer1");
    Timer1->setInterval(1000);

    createPages();
    createStatusBar();
    createMenus();
    connectHandlers();

    // The pages get their exact size once the window is laid out on its first show; until
    // then the window has about its designed size.
    const int frameHeight = menuBar()->sizeHint().height() + statusBar()->sizeHint().height() +
                            PageControl1->tabBar()->sizeHint().height();
    resize(kTabClientSize + QSize(4, frameHeight + 4));

    // Key preview: the window sees every key press before the focused control does.
    qApp->installEventFilter(this);
    // Without the guard an exception would leave the constructor and there would be no window at
    // all. With it the error is reported and the window stays, but the steps of FormCreate after
    // the failing one are skipped.
    runGuarded([this] { FormCreate(); });
}

TForm1::~TForm1()
{
    // Taken off before the members are destroyed, so an event sent during the teardown no longer
    // reaches eventFilter, which works with them.
    qApp->removeEventFilter(this);
}

// Each page gets the designed size before its Anchoring is made and its controls are placed, so
// rectangles and page agree from the start. The minimum sizes are computed at the end, when the
// controls are in place.
void TForm1::createPages()
{
    PageControl1 = named(new QTabWidget(this), "PageControl1");
    setCentralWidget(PageControl1);
    TabSheet1 = named(new QWidget, "TabSheet1");
    TabSheet1->resize(kTabClientSize);
    PageControl1->addTab(TabSheet1, QStringLiteral("Система заказов"));
    auto* page = new Anchoring(TabSheet1, kTabClientSize);
    createOptionsPanel(*page);
    createSearchAndCatalogue(*page);
    createOrderArea(*page);
    createServiceAndNewsPages();
    PageControl1->setCurrentWidget(TabSheet1);
    // The window cannot be made smaller than the size at which its controls still lie apart;
    // the service form first, as its page's minimum includes the inner page control's.
    for (QWidget* anchored : {TabSheet3, TabSheet1, TabSheet2, TabSheet5})
        anchored->setMinimumSize(anchoredMinimumSize(*anchored));
}

// Rectangles here are relative to GroupBox1, not to the page. The panel keeps its width and grows
// downwards with the window; the check box and the exit button stick to its bottom edge, while the
// controls above stay at the top.
void TForm1::createOptionsPanel(Anchoring& page)
{
    GroupBox1 = groupBox(QStringLiteral("Опции"), "GroupBox1", TabSheet1);
    page.place(GroupBox1, QRect(0, 0, 241, 637), kLeftTopBottom);
    auto* panel = new Anchoring(GroupBox1, QSize(241, 637));

    Image1 = label(QString(), "Image1", GroupBox1);
    Image1->setAlignment(Qt::AlignCenter);
    panel->place(Image1, QRect(43, 24, 153, 121));
    // Has to follow place(): the picture is fitted to the size the label has at this moment.
    Image1->setPixmap(fittedPicture(logoPicture(), Image1->size()));

    Label5 = label(QStringLiteral("Система заказов"), "Label5", GroupBox1);
    placeAutoSized(*panel, Label5, QPoint(57, 152));

    BitBtn1 =
        button(QStringLiteral("Загрузить прайс"), "BitBtn1", GroupBox1, QStyle::SP_BrowserReload);
    panel->place(BitBtn1, QRect(27, 176, 185, 41));
    // This button and BitBtn4 stay hidden until FormCreate has looked for the price table; both of
    // its branches show them again.
    BitBtn1->hide();
    BitBtn4 =
        button(QStringLiteral("Перейти на сайт"), "BitBtn4", GroupBox1, QStyle::SP_DriveNetIcon);
    panel->place(BitBtn4, QRect(27, 224, 185, 41));
    BitBtn4->hide();

    StaticText2 = centredText(QStringLiteral("Организация"), "StaticText2", GroupBox1);
    panel->place(StaticText2, QRect(27, 273, 185, 24));
    StaticText1 = centredText(QString(), "StaticText1", GroupBox1);
    panel->place(StaticText1, QRect(27, 304, 185, 49));
    StaticText4 = centredText(QStringLiteral("Регион"), "StaticText4", GroupBox1);
    panel->place(StaticText4, QRect(27, 361, 185, 24));
    streg = centredText(QString(), "streg", GroupBox1);
    panel->place(streg, QRect(27, 384, 185, 41));

    Label6 = label(QStringLiteral("Версия прайс-листа:"), "Label6", GroupBox1);
    placeAutoSized(*panel, Label6, QPoint(43, 432));
    Label7 = label(QStringLiteral("00/00/00 00.00"), "Label7", GroupBox1);
    Label7->setAlignment(Qt::AlignCenter);
    panel->place(Label7, QRect(7, 452, 225, 18));

    // When shown, the category list covers the whole panel above "По категориям".
    ListBox1 = named(new QListWidget(GroupBox1), "ListBox1");
    panel->place(ListBox1, QRect(4, 16, 233, 542), kLeftTopBottom);
    ListBox1->hide();

    CheckBox1 = named(new QCheckBox(QStringLiteral("По категориям"), GroupBox1), "CheckBox1");
    CheckBox1->setToolTip(QStringLiteral("Показать категории товара"));
    panel->place(CheckBox1, QRect(8, 565, 209, 25), kLeftBottom);
    BitBtnExit =
        button(QStringLiteral("Выход"), "BitBtnExit", GroupBox1, QStyle::SP_DialogCloseButton);
    BitBtnExit->setToolTip(QStringLiteral("Выход и программы"));
    panel->place(BitBtnExit, QRect(7, 594, 122, 41), kLeftBottom);
}

void TForm1::createSearchAndCatalogue(Anchoring& page)
{
    GroupBox2 = groupBox(QStringLiteral("Быстрый поиск"), "GroupBox2", TabSheet1);
    page.place(GroupBox2, QRect(248, 0, 753, 41), kLeftTopRight);
    Edit1 = named(new QLineEdit(GroupBox2), "Edit1");
    Edit1->setToolTip(
        QStringLiteral("Совет: вводите значимые цифры и буквы. Например 2612 , L-PRO и т.п."));
    (new Anchoring(GroupBox2, QSize(753, 41)))->place(Edit1, QRect(8, 14, 737, 19), kLeftTopRight);

    GroupBox3 = groupBox(QStringLiteral("Ассортимент"), "GroupBox3", TabSheet1);
    page.place(GroupBox3, QRect(248, 40, 755, 289), kAllSides);
    // The view has no model yet. Column widths and hidden columns therefore wait for
    // bindCatalogue, because a header has no sections to set before a model is attached.
    DBGrid1 = named(new QTableView(GroupBox3), "DBGrid1");
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->verticalHeader()->hide();
    // Rows of one height: nothing is measured per row, however long the price list.
    DBGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The minimum goes first: Qt keeps the default section size within the minimum, which a style
    // may put above 17 px, and the rows would then come out taller than designed.
    DBGrid1->verticalHeader()->setMinimumSectionSize(kGridRowHeight);
    DBGrid1->verticalHeader()->setDefaultSectionSize(kGridRowHeight);
    DBGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    DBGrid1->setShowGrid(true);
    // With this policy the view just emits customContextMenuRequested, and showing a menu is left
    // to the handler of that signal.
    DBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    (new Anchoring(GroupBox3, QSize(755, 289)))->place(DBGrid1, QRect(10, 16, 737, 265), kAllSides);

    GroupBox4 = groupBox(QString(), "GroupBox4", TabSheet1);
    page.place(GroupBox4, QRect(248, 328, 755, 33), kLeftRightBottom);
    auto* strip = new Anchoring(GroupBox4, QSize(755, 33));
    CheckBox2 = named(
        new QCheckBox(QStringLiteral("Только в наличии (транзиты не учитываются)"), GroupBox4),
        "CheckBox2");
    CheckBox2->setToolTip(QStringLiteral("Показать товары только в наличии"));
    strip->place(CheckBox2, QRect(8, 10, 305, 17));
    Button1 = named(new QPushButton(QStringLiteral("Легенда..."), GroupBox4), "Button1");
    Button1->setToolTip(QStringLiteral("Обозначения прайс-листа"));
    strip->place(Button1, QRect(307, 11, 75, 17));
    cbegg = named(new QComboBox(GroupBox4), "cbegg");
    cbegg->setEditable(true);
    // Otherwise pressing Enter on a typed text would add it to the list as one more price tier.
    cbegg->setInsertPolicy(QComboBox::NoInsert);
    cbegg->addItems(priceTierLabels());
    // The tiers match only as written, so typing completes only as written too.
    cbegg->completer()->setCaseSensitivity(Qt::CaseSensitive);
    // addItems has made the first tier current, so the selection is cleared. That also empties the
    // edit field, which is why the prompt text is set after it and not before.
    cbegg->setCurrentIndex(-1);
    cbegg->setEditText(QStringLiteral("выбрать цену..."));
    strip->place(cbegg, QRect(602, 9, 145, 21), kRightTop);
    cbegg->hide();
}

void TForm1::createOrderArea(Anchoring& page)
{
    GroupBox5 = groupBox(QStringLiteral("Заказ"), "GroupBox5", TabSheet1);
    // Child controls inherit the box's font and text colour unless they set their own, so a
    // control added here without a font comes out bold.
    GroupBox5->setFont(designedFont(QStringLiteral("MS Sans Serif"), 11, true));
    setTextColour(GroupBox5, QColor(0, 0, 128));
    page.place(GroupBox5, QRect(248, 364, 755, 273), kLeftRightBottom);
    auto* box = new Anchoring(GroupBox5, QSize(755, 273));
    // The order's own controls are black; only the box caption is navy.
    QPalette black = palette();
    setTextColour(black, Qt::black);
    setTextColour(black, Qt::black, QPalette::ButtonText);

    StringGrid1 = named(new QTableView(GroupBox5), "StringGrid1");
    StringGrid1->setModel(m_orderGrid);
    StringGrid1->setFont(designedFont(QStringLiteral("MS Sans Serif"), 11, false));
    StringGrid1->setPalette(black);
    StringGrid1->setFrameStyle(QFrame::Box | QFrame::Plain);
    StringGrid1->horizontalHeader()->hide();
    StringGrid1->verticalHeader()->hide();
    StringGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    StringGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    StringGrid1->verticalHeader()->setMinimumSectionSize(kGridRowHeight);
    StringGrid1->verticalHeader()->setDefaultSectionSize(kGridRowHeight);
    // The model must already be attached: the widths go to header sections, which exist only for
    // the model's columns. Fixed mode keeps the user from dragging them but does not stop
    // setColumnWidth.
    const QList<int> widths = orderColumnWidths();
    for (int column = 0; column < widths.size(); ++column)
        StringGrid1->setColumnWidth(column, widths.at(column));
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    StringGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    const QString doubleClickHint = QStringLiteral("двойнок клик на позиции - изменить количество");
    StringGrid1->setToolTip(doubleClickHint);
    // Starts disabled because there is no order yet; restoreSavedOrder enables the grid once a
    // saved order has been loaded.
    StringGrid1->setEnabled(false);
    box->place(StringGrid1, QRect(10, 15, 735, 202), kAllSides);

    Label8 = label(doubleClickHint, "Label8", GroupBox5);
    Label8->setPalette(black);
    placeAutoSized(*box, Label8, QPoint(9, 217), kLeftBottom);
    const QFont total = designedFont(QStringLiteral("Arial"), 24, true);
    Label2 = label(QStringLiteral("Итого (руб) :"), "Label2", GroupBox5);
    Label2->setFont(total);
    Label2->setPalette(black);
    box->place(Label2, QRect(8, 233, 152, 29), kLeftBottom);
    Label1 = label(QStringLiteral("0"), "Label1", GroupBox5);
    Label1->setFont(total);
    Label1->setPalette(black);
    // The total takes the room up to "Очистить", so that a total of millions is not cut.
    box->place(Label1, QRect(160, 234, 165, 29), kLeftBottom);

    const QFont buttons = designedFont(QStringLiteral("Arial"), 15, true);
    BitBtn6 = button(QStringLiteral("Очистить"), "BitBtn6", GroupBox5, QStyle::SP_TrashIcon);
    BitBtn6->setToolTip(QStringLiteral("Очистить заказ"));
    BitBtn9 =
        button(QStringLiteral("Выгрузить"), "BitBtn9", GroupBox5, QStyle::SP_DialogSaveButton);
    BitBtn9->setToolTip(QStringLiteral("Выгрузить заказ"));
    BitBtn2 = button(QStringLiteral("Оформить заказ"), "BitBtn2", GroupBox5,
                     QStyle::SP_DialogApplyButton);
    BitBtn2->setToolTip(QStringLiteral("Отправить заказ"));
    for (QPushButton* orderButton : {BitBtn6, BitBtn9, BitBtn2}) {
        orderButton->setFont(buttons);
        orderButton->setPalette(black);
    }
    // The three buttons and the total share one row with little to spare: the total ends at 325,
    // the buttons span 331 to 435, 443 to 569 and 576 to 747, and the box is 755 wide. A wider
    // button means moving its neighbours. The total is anchored left and the buttons right, so
    // extra window width opens a gap between them.
    box->place(BitBtn6, QRect(331, 224, 104, 41), kRightBottom);
    box->place(BitBtn9, QRect(443, 224, 126, 41), kRightBottom);
    box->place(BitBtn2, QRect(576, 224, 171, 41), kRightBottom);

    // Text buffer of the order document: never shown.
    Memo1 = named(new QPlainTextEdit(TabSheet1), "Memo1");
    Memo1->hide();
}

// The service page holds a second tab widget that fills it, and TabSheet3 is its inner page. That
// page has to be created and added before createServicePage is called to fill it.
void TForm1::createServiceAndNewsPages()
{
    TabSheet2 = named(new QWidget, "TabSheet2");
    TabSheet2->resize(kTabClientSize);
    PageControl1->addTab(TabSheet2, QStringLiteral("Сервис"));
    PageControl2 = named(new QTabWidget(TabSheet2), "PageControl2");
    (new Anchoring(TabSheet2, kTabClientSize))
        ->place(PageControl2, QRect(QPoint(0, 0), kTabClientSize), kAllSides);
    TabSheet3 = named(new QWidget, "TabSheet3");
    PageControl2->addTab(TabSheet3,
                         QStringLiteral("Вы не нашли у нас то, что вам очень необходимо?"));
    createServicePage();

    TabSheet5 = named(new QWidget, "TabSheet5");
    TabSheet5->resize(kTabClientSize);
    PageControl1->addTab(TabSheet5, QStringLiteral("Новости"));
    auto* news = new Anchoring(TabSheet5, kTabClientSize);
    Label13 = label(QStringLiteral("Новости компании КВОРД-Сервис!"), "Label13", TabSheet5);
    Label13->setFont(designedFont(font().family(), 19, false));
    setTextColour(Label13, Qt::blue);
    Label13->setAlignment(Qt::AlignCenter);
    placeAutoSized(*news, Label13, QPoint(352, 8));
    RichEdit1 = named(new OfflineTextBrowser(TabSheet5), "RichEdit1");
    RichEdit1->setFont(designedFont(QStringLiteral("MS Sans Serif"), 16, true));
    QPalette menuColoured = RichEdit1->palette();
    // A text view paints its background with Base; giving it the Window colour makes the news look
    // like part of the page instead of an input field. The vertical scroll bar stays visible even
    // for a short text.
    menuColoured.setColor(QPalette::Base, menuColoured.color(QPalette::Window));
    RichEdit1->setPalette(menuColoured);
    RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    news->place(RichEdit1, QRect(16, 48, 969, 569), kAllSides);
}

void TForm1::createStatusBar()
{
    statusBar()->setObjectName(QStringLiteral("StatusBar1"));
    // Both labels are made without a parent; addWidget below puts them into the status bar, which
    // then owns them.
    StatusBar1Panel0 = label(QString(), "StatusBar1Panel0", nullptr);
    StatusBar1Panel0->setFixedWidth(250);
    StatusBar1Panel1 = label(QString(), "StatusBar1Panel1", nullptr);
    // The fixed widths, 250 and 750, together stay just under the designed width of 1003. A longer
    // text is cut at the label's edge instead of forcing the window wider.
    StatusBar1Panel1->setFixedWidth(750);
    statusBar()->addWidget(StatusBar1Panel0);
    statusBar()->addWidget(StatusBar1Panel1);
}

void TForm1::createMenus()
{
    menuBar()->setObjectName(QStringLiteral("MainMenu1"));
    QMenu* file = named(menuBar()->addMenu(QStringLiteral("Файл")), "menuFile");
    N2 = named(file->addAction(QStringLiteral("Выход")), "N2");
    QMenu* settings = named(menuBar()->addMenu(QStringLiteral("Настройки")), "menuSettings");
    N6 = named(settings->addAction(QStringLiteral("Настройки программы")), "N6");
    QMenu* help = named(menuBar()->addMenu(QStringLiteral("Помощь")), "menuHelp");
    N11 = named(help->addAction(QStringLiteral("Загрузить актуальное обновление")), "N11");
    N4 = named(help->addAction(QStringLiteral("О программе")), "N4");

    // Each popup menu is a child of the grid it serves and is destroyed with it. The actions are
    // kept in members so that handlers can be connected to them after the menus are built.
    PopupMenu1 = named(new QMenu(DBGrid1), "PopupMenu1");
    N8 = named(PopupMenu1->addAction(QStringLiteral("Копировать Штрих-Код")), "N8");
    N9 = named(PopupMenu1->addAction(QStringLiteral("Копировать Наименование")), "N9");
    N7 = named(PopupMenu1->addAction(QStringLiteral("Копировать Штрих-Код, Наименование, Цену")),
               "N7");
    PopupMenu2 = named(new QMenu(StringGrid1), "PopupMenu2");
    N10 = named(PopupMenu2->addAction(QStringLiteral("Удалить позицию")), "N10");
}

// Runs once, after the controls and menus exist, since connect needs the finished objects. A
// second call would run each handler twice per click. Handlers go through guarded(), so an
// exception in one is reported and the event loop goes on; using this as the context drops the
// connections along with the window.
void TForm1::connectHandlers()
{
    connect(BitBtnExit, &QPushButton::clicked, this, guarded([this] { BitBtnExitClick(); }));
    connect(N2, &QAction::triggered, this, guarded([this] { N2Click(); }));
    connect(N6, &QAction::triggered, this, guarded([this] { N6Click(); }));
    connect(N4, &QAction::triggered, this, guarded([this] { N4Click(); }));
    connect(Button1, &QPushButton::clicked, this, guarded([this] { Button1Click(); }));
    connect(BitBtn4, &QPushButton::clicked, this, guarded([this] { BitBtn4Click(); }));
    connect(N11, &QAction::triggered, this, guarded([this] { N11Click(); }));
    connectCatalogueHandlers();
    connectOrderHandlers();
    connectUpdateHandlers();
    connectServiceHandlers();
}

void TForm1::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Show events come again when the window is restored or shown anew; fitting it each time would
    // throw away the size and place the user has given it.
    if (!m_shownBefore) {
        m_shownBefore = true;
        fitToDesignedClientArea();
    }
}

// The frame around the pages (menu, tab bar, status bar) depends on the style and the fonts:
// measured once laid out, so the pages get exactly their designed client size.
void TForm1::fitToDesignedClientArea()
{
    // If the laid-out page measures 1003 by 630, the correction is 0 by 7 and the window grows 7
    // px in height; a page that came out too large gives a negative correction and shrinks it.
    // Nothing is resized when both parts are zero.
    const QSize correction = kTabClientSize - TabSheet1->size();
    if (!correction.isNull())
        resize(size() + correction);
    if (const QScreen* shownOn = screen()) {
        // Taken after the resize and with the window manager's frame included, because move() also
        // positions the frame: the whole window is centred, not just its contents. The available
        // geometry leaves out areas such as a task bar.
        QRect placed = frameGeometry();
        placed.moveCenter(shownOn->availableGeometry().center());
        move(placed.topLeft());
    }
}

// Installed on the application, so it is called for the events of every object in the main thread
// and has to turn away unrelated ones quickly. FormKeyDown and catalogueGridKey look at the event
// without ending it here; a right press that isOrderGridRightPress recognises is swallowed by
// returning true.
bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && isActiveWindow()) {
        // Key events travel up from the focused control; see each press once, at its start.
        QWidget* first = QApplication::focusWidget() ? QApplication::focusWidget() : this;
        // An unhandled key press is offered to each parent in turn, for example from Edit1 to
        // GroupBox2 and on to the page. Comparing with the focused control counts it once, and the
        // window test leaves out controls of other windows.
        if (watched == first && first->window() == this) {
            runGuarded([&] { FormKeyDown(*static_cast<QKeyEvent*>(event)); });
        }
    }
    catalogueGridKey(watched, event);
    if (isOrderGridRightPress(watched, event))
        return true;
    return QMainWindow::eventFilter(watched, event);
}

// Later steps rest on earlier ones: the price column and the table name come from the profile, the
// table name is needed to complete an interrupted update, and only after that is the table file
// looked for. A problem with the profile or the highlight setting is shown to the user, and the
// start goes on.
void TForm1::FormCreate()
{
    m_state.adminKeyPosition = 1;
    m_state.profile = readCustomerProfile(m_state.dataDir);
    const CustomerProfileCheck profileCheck = checkCustomerProfile(m_state.dataDir);
    if (!profileCheck.problem.isEmpty())
        showMessage(profileCheck.problem, QMessageBox::Ok, QMessageBox::Warning);
    // bindCatalogue and openFullCatalogue both take the price column from here, so the grid and
    // the query agree on it.
    m_state.priceColumn = m_state.profile.col;
    StaticText1->setText(m_state.profile.org);
    streg->setText(m_state.profile.region);
    setWindowTitle(QStringLiteral("КВОРД-Сервис - Система заказов ") + programVersionText());
    m_orderGrid->setGrid(emptyOrderGrid()); // the titles in row 0
    m_state.orderTotal = QStringLiteral("0");

    const HighlightDaysSetting highlight = readHighlightDays(m_state.dataDir);
    m_state.highlightDays = highlight.days;
    if (!highlight.problem.isEmpty())
        showMessage(highlight.problem, QMessageBox::Ok, QMessageBox::Warning);

    m_state.priceTableName = priceTableName(m_state.profile);
    // An update or a save of the order cut short by a crash is completed before its files are
    // read, so the table, its stamp, the order and its total are each one pair again.
    runGuarded([this] { completeInterruptedUpdate(m_state.dataDir, m_state.priceTableName); });
    // Guarded apart from the update, so a failure in one does not keep the other from being
    // completed.
    runGuarded([this] { completeInterruptedSave(m_state.dataDir); });
    if (QFileInfo(m_state.dataDir + m_state.priceTableName + QStringLiteral(".dbf")).isFile())
        enterPriceTablePresent(profileCheck.priceColumn);
    else
        enterPriceTableMissing();
    // Comes after both branches, so a saved order enables StringGrid1 even where
    // enterPriceTableMissing has just disabled it. It also needs the empty grid and zero total set
    // above, which remain when nothing is saved.
    restoreSavedOrder();
}

// openCatalogue carries the priceColumn result of the profile check. When it is false the grid is
// still bound to its model, but no query is run.
void TForm1::enterPriceTablePresent(bool openCatalogue)
{
    Label7->setText(readPriceListStamp(m_state.dataDir, QStringLiteral("000")).shown());
    BitBtn1->show();
    BitBtn4->show();
    bindCatalogue();
    // A table that cannot be opened is reported; the window still comes up with an empty
    // catalogue and the saved order, so the user can load a fresh price list.
    if (openCatalogue)
        runGuarded([this] { openFullCatalogue(); });
}

void TForm1::enterPriceTableMissing()
{
    // Searching, filtering by category and ordering need a price table, so these are switched off,
    // as is BitBtn2 below. BitBtn1 stays usable, since it is the button the message tells the user
    // to press.
    const QList<QWidget*> catalogue{CheckBox1, Edit1, DBGrid1, StringGrid1};
    for (QWidget* control : catalogue)
        control->setEnabled(false);
    BitBtn4->show();
    BitBtn1->show();
    BitBtn2->setEnabled(false);
    // No query is opened, but the grid shows its title row, as it does after any query that
    // fails: the user sees which catalogue a loaded price list will fill.
    bindCatalogue();
    showMessage(QStringLiteral("Не найден прайс-лист! Нажмите на кнопку \"Загрузить прайс\""));
    Label7->setText(QStringLiteral("не обновлен"));
}

// May be called again after the price column has changed: the price field and the column layout
// are applied anew, while the model is attached just once.
void TForm1::bindCatalogue()
{
    DataSource1->setPriceField(m_state.priceColumn);
    // setModel gives the view a new selection model, so followQueryCurrentRow has to come after
    // it. Repeating the pair for the same model would add the connections a second time.
    if (DBGrid1->model() != DataSource1) {
        DBGrid1->setModel(DataSource1);
        followQueryCurrentRow();
    }
    const QList<GridColumn>& columns = DataSource1->columns();
    for (int column = 0; column < columns.size(); ++column) {
        DBGrid1->setColumnHidden(column, !columns.at(column).visible);
        if (columns.at(column).visible)
            DBGrid1->setColumnWidth(column, columns.at(column).width);
    }
}

// The grid's selected row is the query's current row, whichever of the two moves.
void TForm1::followQueryCurrentRow()
{
    // The two connections do not chase each other endlessly. When the user picks row 5 the query
    // is set to row 5, and if it announces that row, selectCatalogueRow finds the grid already
    // there and changes nothing.
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            guarded([this](const QModelIndex& current) {
                if (current.isValid())
                    Query1->setCurrentRow(current.row());
            }));
    connect(Query1, &CatalogueQuery::currentRowChanged, this,
            guarded([this](int row) { selectCatalogueRow(row); }));
}

void TForm1::selectCatalogueRow(int row)
{
    // A row the model does not hold, such as -1 or any row of an empty result, leaves the
    // selection as it is.
    if (row < 0 || row >= DataSource1->rowCount())
        return;
    const QModelIndex current = DBGrid1->currentIndex();
    // Keeps the column the user is in, so moving from row to row does not jump sideways. Without a
    // current cell it takes column 1, because column 0 is hidden and cannot be seen as current.
    const QModelIndex wanted =
        DataSource1->index(row, current.isValid() ? current.column() : kFirstShownGridColumn);
    // ClearAndSelect with Rows moves the highlight together with the current cell, across the
    // whole row; setting the current index alone would leave the old row highlighted.
    if (wanted != current)
        DBGrid1->selectionModel()->setCurrentIndex(wanted, QItemSelectionModel::ClearAndSelect |
                                                               QItemSelectionModel::Rows);
}

void TForm1::openFullCatalogue()
{
    // m_state.priceTableName holds the bare name, so the extension is added here just as in the
    // file check in FormCreate.
    runCatalogueQuery(
        fullCatalogue(m_state.priceTableName + QStringLiteral(".dbf"), m_state.priceColumn));
}

void TForm1::restoreSavedOrder()
{
    const QString savedOrder = savedOrderPath(m_state.dataDir);
    // Without a saved order the empty grid and the total "0" set by FormCreate stand.
    if (!QFileInfo(savedOrder).isFile())
        return;
    // The total is read and shown before the lines are loaded, so the handler below must take it
    // back when loading fails; otherwise an empty order would show the old sum.
    m_state.orderTotal = readSavedTotal(m_state.dataDir);
    Label1->setText(m_state.orderTotal);
    try {
        m_orderGrid->setGrid(loadSavedOrder(savedOrder));
        // Reached only when loading did not throw, so a damaged order leaves the grid as it was:
        // empty and still disabled.
        StringGrid1->setEnabled(true);
    } catch (const Error& damage) {
        // The damaged file is kept under another name and the order starts empty, so the next
        // save neither overwrites it nor adds to a total that belongs to lost lines.
        m_state.orderTotal = QStringLiteral("0");
        Label1->setText(m_state.orderTotal);
        // Setting the file aside can fail as well. That error is then reported in place of this
        // message, which names the new file and so can be built only once the renaming has worked.
        runGuarded([&] {
            const QString aside = setDamagedFileAside(savedOrder);
            reportError(QStringLiteral("Сохранённый заказ не загружен. %1\nФайл сохранён под "
                                       "именем %2, заказ начат заново.")
                            .arg(damage.message(), QDir::toNativeSeparators(aside)));
        });
    }
}

void TForm1::BitBtnExitClick()
{
    close();
}

void TForm1::N2Click()
{
    close();
}

void TForm1::N6Click()
{
    // Returns when the settings dialog has closed, so the repaint that follows already sees what
    // was saved in it.
    showModal(m_windows.settingsDialog);
    // A saved period of new goods shows at once.
    DBGrid1->viewport()->update();
}

void TForm1::N4Click()
{
    showModal(m_windows.aboutWindow);
}

void TForm1::Button1Click()
{
    showModal(m_windows.legendWindow);
}

void TForm1::BitBtn4Click()
{
    openWebSite(m_state.dataDir);
}

void TForm1::N11Click()
{
    openOrderPage(m_state.dataDir);
}

} // namespace kv
