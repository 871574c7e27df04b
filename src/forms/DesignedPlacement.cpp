/*
 * Works out a widget's geometry from its designed place and its size hint at the moment of the
 * call, so text and font must be set beforehand. The overloads that take an Anchoring pass the
 * result to place() instead of setting it on the widget.
 */
#include "forms/DesignedPlacement.h"

#include <QWidget>

#include <algorithm>

namespace kv {
namespace {

QRect widenedForCaption(const QWidget* widget, const QRect& designed)
{
    return QRect(designed.topLeft(),
                 QSize(std::max(designed.width(), widget->sizeHint().width()), designed.height()));
}

} // namespace

void placeAutoSized(QWidget* widget, QPoint topLeft)
{
    widget->setGeometry(QRect(topLeft, widget->sizeHint()));
}

void placeAutoSized(Anchoring& anchoring, QWidget* widget, QPoint topLeft, Anchors anchors)
{
    anchoring.place(widget, QRect(topLeft, widget->sizeHint()), anchors);
}

void placeAutoSizedWithin(Anchoring& anchoring, QWidget* widget, QPoint topLeft, int rightEdge,
                          Anchors anchors)
{
    const QSize size = widget->sizeHint();
    // With rightEdge 300, a caption 120 wide designed at x 200 moves to 180; one wider than 300
    // starts at 0.
    const int left = std::max(0, std::min(topLeft.x(), rightEdge - size.width()));
    anchoring.place(widget, QRect(QPoint(left, topLeft.y()), size), anchors);
}

void placeCaptioned(QWidget* widget, const QRect& designed)
{
    widget->setGeometry(widenedForCaption(widget, designed));
}

void placeCaptioned(Anchoring& anchoring, QWidget* widget, const QRect& designed)
{
    anchoring.place(widget, widenedForCaption(widget, designed));
}

} // namespace kv
