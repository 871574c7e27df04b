#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>
#include <QWidget>

namespace kv {

// Controls carry their designer names as object names, so the other windows, the tests and
// the accessibility tools find them by those names.
template <typename Widget> Widget* named(Widget* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// The colour a caption or text (role) is drawn in while the control is enabled; disabled, it
// keeps the palette's disabled colour, so it looks disabled.
inline void setTextColour(QPalette& palette, const QColor& colour,
                          QPalette::ColorRole role = QPalette::WindowText)
{
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        palette.setColor(group, role, colour);
}

inline void setTextColour(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    setTextColour(palette, colour);
    widget->setPalette(palette);
}

// A font of the designed family and height in pixels.
inline QFont designedFont(const QString& family, int pixels, bool bold = false)
{
    QFont font(family);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

} // namespace kv
