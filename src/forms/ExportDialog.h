// "Выгрузка...": the order export dialog (TFormExport).
#pragma once

#include <QDialog>
#include <QString>

class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QWidget;

namespace kv {

class TextGrid;
class TextGridModel;
struct SharedState;

// The order export dialog: hands the current order to Excel (a new workbook, opened in the
// desktop's spreadsheet program) or to OpenOffice Calc (the template filled in). The target is
// preselected from the settings each time the dialog is shown; the user's choice is not saved.
class TFormExport : public QDialog
{
    Q_OBJECT
public:
    explicit TFormExport(SharedState& state, QWidget* parent = nullptr);

    // The order grid of the main window, which outlives the dialog; set before it is shown.
    void setOrderGrid(const TextGridModel* orderGrid) { m_orderGrid = orderGrid; }
    // Where the Calc export module is looked for; the program's own folder unless set.
    void setCalcModuleFolder(const QString& folder) { m_calcModuleFolder = folder; }

    QTabWidget* PageControl1;
    QWidget* TabSheet1;
    QLabel* Label1;
    QProgressBar* pbExport;
    QGroupBox* RadioGroup1;
    QRadioButton* rbExcel;
    QRadioButton* rbCalc;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void createControls();
    void FormShow();
    void BitBtn1Click();
    void BitBtn2Click();
    void exportToCalc(int rows);
    void exportToExcel();
    void showCompleted();
    const TextGrid& orderGrid() const;

    SharedState& m_state;
    const TextGridModel* m_orderGrid = nullptr;
    bool m_exporting = false;
    QString m_calcModuleFolder;
};

} // namespace kv
