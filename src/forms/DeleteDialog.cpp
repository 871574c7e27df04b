#include "forms/DeleteDialog.h"

#include "forms/DesignedControls.h"
#include "forms/DialogFrame.h"
#include "forms/ErrorHandler.h"
#include "forms/SharedState.h"

#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>

namespace kv {

TForm3::TForm3(SharedState& state, QWidget* parent) : QDialog(parent), m_state(state)
{
    setObjectName(QStringLiteral("Form3"));
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    setUpDialogFrame(*this, QStringLiteral("Удалить?"), QSize(405, 162), CaptionButtons::CloseOnly);
    // This dialog opens at its own place, not centred.
    move(493, 279);

    StaticText1 = named(new QLabel(QStringLiteral("StaticText1"), this), "StaticText1");
    StaticText1->setGeometry(8, 8, 385, 57);
    StaticText1->setTextFormat(Qt::PlainText); // goods names are shown as written
    StaticText1->setWordWrap(true);
    StaticText1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    BitBtn1 = named(new QPushButton(QStringLiteral("Да"), this), "BitBtn1");
    BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogYesButton));
    BitBtn1->setGeometry(216, 87, 73, 41);
    BitBtn2 = named(new QPushButton(QStringLiteral("Нет"), this), "BitBtn2");
    BitBtn2->setIcon(style()->standardIcon(QStyle::SP_DialogNoButton));
    BitBtn2->setGeometry(296, 87, 73, 41);
    connect(BitBtn1, &QPushButton::clicked, this, guarded([this] { BitBtn1Click(); }));
    connect(BitBtn2, &QPushButton::clicked, this, guarded([this] { BitBtn2Click(); }));
}

void TForm3::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous show is the window coming back from being minimised, not a new showing.
    if (!event->spontaneous()) {
        // Nothing is removed by a stray Enter: "Нет" has the focus.
        BitBtn2->setFocus();
        runGuarded([this] { FormShow(); });
    }
}

void TForm3::FormShow()
{
    StaticText1->setText(m_state.currentItem.name);
}

void TForm3::BitBtn1Click()
{
    m_state.confirmFlag = 1;
    accept();
}

void TForm3::BitBtn2Click()
{
    m_state.confirmFlag = 0;
    accept();
}

} // namespace kv
