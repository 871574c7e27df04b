#include "forms/ExportDialog.h"

#include "config/Configuration.h"
#include "forms/Anchoring.h"
#include "forms/DesignedControls.h"
#include "forms/DesignedPlacement.h"
#include "forms/DialogFrame.h"
#include "forms/ErrorHandler.h"
#include "forms/MessageBox.h"
#include "forms/SharedState.h"
#include "order/CalcExportLoader.h"
#include "order/CalcOrderExport.h"
#include "order/GridToExcel.h"
#include "order/OrderGrid.h"
#include "order/TextGridModel.h"
#include "platform/DesktopOpener.h"
#include "platform/LocaleFormat.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QShowEvent>
#include <QStyle>
#include <QTabWidget>

namespace kv {
namespace {

constexpr QSize kClientSize(314, 239);
// The tab sheet's client area inside the page control that fills the window.
constexpr QSize kSheetSize(306, 211);

QPushButton* bitButton(const QString& text, const char* name, QWidget* parent,
                       QStyle::StandardPixmap picture)
{
    auto* button = named(new QPushButton(text, parent), name);
    button->setFont(designedFont(QStringLiteral("Arial"), 15, true));
    button->setIcon(parent->style()->standardIcon(picture));
    return button;
}

// The date and time are those of the moment the message comes up.
QString completedText()
{
    return QStringLiteral("Выгрузка завершена ") + formatDateAtTime(QDateTime::currentDateTime());
}

// Where the workbooks went, and, when the desktop showed one of them in no program, that it did
// not and where the user finds it.
QString excelCompletedText(const QStringList& files, bool allOpened, bool folderOpened)
{
    QString text = completedText();
    for (const QString& file : files)
        text += QStringLiteral("\nФайл: ") + QDir::toNativeSeparators(file);
    if (allOpened)
        return text;
    text += QStringLiteral("\n\nПрограмма для электронных таблиц не открылась: на компьютере её "
                           "нет, или она не запустилась. ");
    text += folderOpened ? QStringLiteral("Папка с файлом открыта.")
                         : QStringLiteral("Откройте файл сами по указанному пути.");
    return text;
}

} // namespace

TFormExport::TFormExport(SharedState& state, QWidget* parent)
    : QDialog(parent), m_state(state), m_calcModuleFolder(QCoreApplication::applicationDirPath())
{
    setObjectName(QStringLiteral("FormExport"));
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    setUpDialogFrame(*this, QStringLiteral("Выгрузка..."), kClientSize, CaptionButtons::None);
    createControls();
    connect(BitBtn1, &QPushButton::clicked, this, guarded([this] { BitBtn1Click(); }));
    connect(BitBtn2, &QPushButton::clicked, this, guarded([this] { BitBtn2Click(); }));
}

void TFormExport::createControls()
{
    auto* window = new Anchoring(this, kClientSize);
    PageControl1 = named(new QTabWidget(this), "PageControl1");
    window->place(PageControl1, QRect(QPoint(0, 0), kClientSize), kAllSides);
    TabSheet1 = named(new QWidget, "TabSheet1");
    PageControl1->addTab(TabSheet1, QStringLiteral("Выгрузка заказа"));
    TabSheet1->resize(kSheetSize);
    auto* sheet = new Anchoring(TabSheet1, kSheetSize);

    Label1 = named(new QLabel(QStringLiteral("Выгрузить ваш заказ?"), TabSheet1), "Label1");
    Label1->setFont(designedFont(QStringLiteral("MS Sans Serif"), 16, true));
    placeAutoSized(*sheet, Label1, QPoint(53, 16));

    pbExport = named(new QProgressBar(TabSheet1), "pbExport");
    pbExport->setRange(0, 100);
    pbExport->setValue(0);
    pbExport->setTextVisible(false);
    sheet->place(pbExport, QRect(8, 48, 281, 25));

    // An empty frame under the two radio buttons, which are its siblings and lie on top.
    RadioGroup1 = named(new QGroupBox(QStringLiteral("Транспорт"), TabSheet1), "RadioGroup1");
    sheet->place(RadioGroup1, QRect(13, 80, 273, 41));

    QFont bold = font();
    bold.setBold(true);
    rbExcel = named(new QRadioButton(QStringLiteral("MSExcel"), TabSheet1), "rbExcel");
    rbExcel->setFont(bold);
    placeCaptioned(*sheet, rbExcel, QRect(21, 96, 113, 17));
    rbCalc = named(new QRadioButton(QStringLiteral("OpenOffice Calc"), TabSheet1), "rbCalc");
    rbCalc->setFont(bold);
    placeCaptioned(*sheet, rbCalc, QRect(165, 96, 113, 17));
    rbCalc->setChecked(true);

    BitBtn1 =
        bitButton(QStringLiteral("Выгрузить"), "BitBtn1", TabSheet1, QStyle::SP_DialogSaveButton);
    sheet->place(BitBtn1, QRect(13, 128, 129, 41));
    BitBtn2 =
        bitButton(QStringLiteral("Закрыть"), "BitBtn2", TabSheet1, QStyle::SP_DialogCloseButton);
    sheet->place(BitBtn2, QRect(157, 128, 129, 41));
}

void TFormExport::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous show is the window coming back from being minimised, not a new showing.
    if (!event->spontaneous())
        runGuarded([this] { FormShow(); });
}

void TFormExport::FormShow()
{
    pbExport->setValue(0);
    if (readExcelExportOn(m_state.dataDir))
        rbExcel->setChecked(true);
    else
        rbCalc->setChecked(true);
}

void TFormExport::BitBtn1Click()
{
    // The Calc export keeps the window responsive while it waits for the office; a second
    // press meanwhile must not start a second export.
    if (m_exporting)
        return;
    m_exporting = true;
    const auto done = qScopeGuard([this] { m_exporting = false; });

    const int rows = orderGrid().rowCount();
    pbExport->setValue(0);
    pbExport->setMaximum(rows);
    if (rbCalc->isChecked())
        exportToCalc(rows);
    else
        exportToExcel();
}

void TFormExport::exportToCalc(int rows)
{
    const CalcOrder order{m_state.dataDir + QString::fromLatin1(kTemplateFile), &orderGrid(),
                          m_state.orderTotal, m_state.profile.org};
    exportOrderToCalcThroughModule(m_calcModuleFolder, order,
                                   [this] { pbExport->setValue(pbExport->value() + 1); });
    pbExport->setValue(rows);
    showCompleted();
}

void TFormExport::exportToExcel()
{
    // An old export of that name beside the program goes first. This export writes to the
    // documents folder instead, so whether the old file can go does not matter to it.
    const QString leftOver = m_state.dataDir + QStringLiteral("ZakazExport1.xls");
    if (QFileInfo::exists(leftOver))
        QFile::remove(leftOver);

    ExcelDestination destination;
    destination.folder = excelExportFolder();
    destination.baseName = QStringLiteral("Заказ");
    destination.time = QDateTime::currentDateTime();
    bool allOpened = true;
    destination.open = [&allOpened](const QString& path) {
        allOpened = openInDesktop(path) && allOpened;
    };
    QStringList written;
    if (!GridToExcel(TextGridCells(orderGrid()), QStringLiteral("ZAKAZ"), true, destination,
                     &written)) {
        showMessage(QStringLiteral("Выгрузка завершена аварийно!. Сообщите разработчику!"),
                    QMessageBox::Ok, QMessageBox::Warning);
        return;
    }
    const bool folderOpened = !allOpened && openInDesktop(destination.folder);
    showMessage(excelCompletedText(written, allOpened, folderOpened));
}

void TFormExport::showCompleted()
{
    showMessage(completedText());
}

void TFormExport::BitBtn2Click()
{
    close();
}

const TextGrid& TFormExport::orderGrid() const
{
    // Until the main window hands its grid over there is only the empty order.
    static const TextGrid noOrder = emptyOrderGrid();
    return m_orderGrid ? m_orderGrid->grid() : noOrder;
}

} // namespace kv
