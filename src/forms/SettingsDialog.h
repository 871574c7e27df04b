// "Настройки": the settings dialog (TFormSettings).
#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;

namespace kv {

class SecretProtector;
struct ProgramSettings;
struct SharedState;

// The settings dialog: edits settings.ini, read afresh at every showing. "Сохранить" writes
// every key and sets the main window's HighlightDays; "Закрыть" writes nothing.
class TFormSettings : public QDialog
{
    Q_OBJECT
public:
    // state: the main window's shared state (DataDir, HighlightDays); secrets: protects PassH.
    TFormSettings(SharedState& state, SecretProtector& secrets, QWidget* parent = nullptr);

    QTabWidget* PageControl1;
    QWidget* TabSheet2;
    QWidget* TabSheet1;
    // Tab "Общие настройки".
    QLabel* StaticText1;
    QSpinBox* speminusdate1;
    QLabel* Label2;
    QCheckBox* cbminusdateoff1;
    QCheckBox* cbexcel1;
    // Tab "Настройки соединения".
    QLabel* Label1;
    QCheckBox* CheckBox1;
    QCheckBox* CheckBox2;
    QCheckBox* cbalt1;
    QLabel* lbHostHLabel;
    QLineEdit* lbHostH;
    QLabel* lbPortHLabel;
    QLineEdit* lbPortH;
    QLabel* lbUsernameHLabel;
    QLineEdit* lbUsernameH;
    QLabel* lbPassHLabel;
    QLineEdit* lbPassH;
    // On the window itself.
    QPushButton* BitBtn2;
    QPushButton* BitBtn1;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void createGeneralPage();
    void createConnectionPage();
    void createButtons();
    void connectHandlers();
    ProgramSettings controlValues() const;

    void FormShow();
    void BitBtn2Click();
    void BitBtn1Click();
    void CheckBox1Click(bool checked);
    void speminusdate1Change(int days);
    void cbminusdateoff1Click(bool checked);

    SharedState& m_state;
    SecretProtector& m_secrets;
};

} // namespace kv
