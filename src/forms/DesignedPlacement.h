#pragma once

#include "forms/Anchoring.h"

#include <QPoint>
#include <QRect>

class QWidget;

namespace kv {

// A caption that sizes itself to its text, placed at its designed top-left corner.
void placeAutoSized(QWidget* widget, QPoint topLeft);
void placeAutoSized(Anchoring& anchoring, QWidget* widget, QPoint topLeft,
                    Anchors anchors = kLeftTop);
// The same, moved left when its font is wider than the designed one, so that its right side
// stays within rightEdge and it is not cut at the parent's edge.
void placeAutoSizedWithin(Anchoring& anchoring, QWidget* widget, QPoint topLeft, int rightEdge,
                          Anchors anchors = kLeftTop);

// A control with a caption (a check box, a radio button) at its designed place, widened where
// this platform's fonts need more room for the caption.
void placeCaptioned(QWidget* widget, const QRect& designed);
void placeCaptioned(Anchoring& anchoring, QWidget* widget, const QRect& designed);

} // namespace kv
