/*
 * Builds a small fixed window that explains the price list's marks, each sample caption standing
 * beside its meaning. The constructor does nearly all the work through caption(), and the single
 * handler closes the window.
 */
#include "forms/LegendWindow.h"

#include "forms/DesignedControls.h"
#include "forms/DesignedPlacement.h"
#include "forms/DialogFrame.h"
#include "forms/ErrorHandler.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

namespace kv {
namespace {

constexpr QSize kClientSize(204, 113);

// Font and colour are set before placeAutoSized, which measures the label: a bold text is wider,
// and measured earlier it would be cut.
QLabel* caption(const QString& text, const char* name, QWidget* parent, QPoint topLeft,
                bool bold = false, const QColor& colour = Qt::black)
{
    auto* label = named(new QLabel(text, parent), name);
    QFont font = label->font();
    font.setBold(bold);
    label->setFont(font);
    setTextColour(label, colour);
    placeAutoSized(label, topLeft);
    return label;
}

} // namespace

Tfmlegend::Tfmlegend(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmlegend"));
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    setUpDialogFrame(*this, QStringLiteral("Легенда..."), kClientSize, CaptionButtons::None);

    // The window has a fixed size: every control keeps its designed place.
    GroupBox1 = named(new QGroupBox(QStringLiteral("Обозначения прайс-листа"), this), "GroupBox1");
    GroupBox1->setGeometry(QRect(QPoint(0, 0), kClientSize));

    // A cell as the catalogue draws a new goods row.
    Panel1 = caption(QStringLiteral("Товар"), "Panel1", GroupBox1, QPoint(8, 16), false, Qt::red);
    // Replaces the size caption() took from the text: the sample is a cell of 49 by 17 with its
    // word centred.
    Panel1->setGeometry(8, 16, 49, 17);
    Panel1->setAlignment(Qt::AlignCenter);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    // A label paints no background by itself; without this the white Window colour set below would
    // not show.
    Panel1->setAutoFillBackground(true);
    // Starts from the label's own palette, so the red text set by caption() stays and just the
    // background changes.
    QPalette white = Panel1->palette();
    white.setColor(QPalette::Window, Qt::white);
    Panel1->setPalette(white);

    const QColor navy(0, 0, 128);
    Label1 =
        caption(QStringLiteral("Новинки прайс-листа"), "Label1", GroupBox1, QPoint(64, 17), true);
    Label2 = caption(QStringLiteral("Транзит"), "Label2", GroupBox1, QPoint(8, 40), true, navy);
    Label3 = caption(QStringLiteral("Товары в транзите"), "Label3", GroupBox1, QPoint(88, 40));
    Label4 = caption(QStringLiteral("Резерв"), "Label4", GroupBox1, QPoint(10, 56), true, navy);
    Label5 = caption(QStringLiteral("Товары в резерве"), "Label5", GroupBox1, QPoint(89, 56));

    Button1 = named(new QPushButton(QStringLiteral("Закрыть"), GroupBox1), "Button1");
    Button1->setGeometry(64, 80, 75, 25);
    connect(Button1, &QPushButton::clicked, this, guarded([this] { Button1Click(); }));
}

void Tfmlegend::Button1Click()
{
    // Hides the dialog without destroying it, so it can be shown again.
    reject();
}

} // namespace kv
