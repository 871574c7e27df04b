// "Удалить?": the confirmation before an order line is removed (TForm3).
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace kv {

struct SharedState;

// The confirmation before an order line is removed: shows CurrentItem name and leaves the
// answer in ConfirmFlag. The close box and Escape leave without an answer.
class TForm3 : public QDialog
{
    Q_OBJECT
public:
    explicit TForm3(SharedState& state, QWidget* parent = nullptr);

    QLabel* StaticText1;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void BitBtn1Click();
    void BitBtn2Click();

    SharedState& m_state;
};

} // namespace kv
