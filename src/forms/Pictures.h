#pragma once

#include <QPixmap>

namespace kv {

// The program's own pictures, built into it: the logo (a JPEG) and the 48 × 48 icon.
QPixmap logoPicture();
QPixmap iconPicture();

// A picture fitted into a box: centred, proportions kept.
QPixmap fittedPicture(const QPixmap& picture, QSize box);

} // namespace kv
