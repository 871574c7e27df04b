// "Выписать товар?": the quantity dialog (TForm2).
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTextEdit;

namespace kv {

class QuantitySpinEdit;
struct SharedState;

// The quantity dialog of the order: shows CurrentItem and leaves the quantity the user chose
// in it. "Да" and "Нет" answer (accept); the close box and Escape leave without an answer.
// "Да" takes only a whole number: for any other text it says why and the dialog stays open.
class TForm2 : public QDialog
{
    Q_OBJECT
public:
    explicit TForm2(SharedState& state, QWidget* parent = nullptr);

    // Prepares the dialog for an add of goods with a price or for a change of a line.
    void setNoButtonVisible(bool visible);
    void setQuantity(const QString& quantity);

    QTabWidget* TabControl1;
    QLabel* Label1;
    QTextEdit* nt1;
    QLabel* Label2;
    QLabel* shcod1;
    QLabel* Label3;
    QuantitySpinEdit* edcol;
    QLineEdit* ed1;
    QLabel* Label4;
    QLabel* price1;
    QLabel* Label5;
    QLabel* sum1;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void createControls();
    void FormShow();
    void edcolChange();
    void BitBtn1Click();
    void BitBtn2Click();
    void showSum(const QString& quantity);
    // Says what keeps the text from being a quantity; true when it is a whole number.
    bool isWholeQuantity(const QString& quantity);

    SharedState& m_state;
};

} // namespace kv
