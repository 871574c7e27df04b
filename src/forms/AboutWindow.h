// "О программе": the About window (TFmAbout1).
#pragma once

#include <QDialog>

class QGroupBox;
class QLabel;
class QPushButton;

namespace kv {

struct SharedState;

// The About window. Reads the suggestion mailbox of the installation at every showing.
class TFmAbout1 : public QDialog
{
    Q_OBJECT
public:
    // state: the main window's shared state, for DataDir.
    explicit TFmAbout1(const SharedState& state, QWidget* parent = nullptr);

    QGroupBox* gb1ver;
    QLabel* Label1;
    QLabel* Image1;
    QLabel* StaticText1;
    QLabel* StaticText2;
    QLabel* StaticText3;
    QLabel* Image2;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QPushButton* BitBtn1;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void createTexts();
    void createPictures();

    void FormShow();
    void BitBtn1Click();

    const SharedState& m_state;
};

} // namespace kv
