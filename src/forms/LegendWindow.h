// "Легенда...": the legend of the catalogue's marks (Tfmlegend).
#pragma once

#include <QDialog>

class QGroupBox;
class QLabel;
class QPushButton;

namespace kv {

// The legend of the catalogue's marks.
class Tfmlegend : public QDialog
{
    Q_OBJECT
public:
    explicit Tfmlegend(QWidget* parent = nullptr);

    QGroupBox* GroupBox1;
    QLabel* Panel1;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QPushButton* Button1;

private:
    void Button1Click();
};

} // namespace kv
