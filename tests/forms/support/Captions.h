/*
 * Walks all labels and buttons below a window and compares the room each caption needs with the
 * size the control has now, so sizes must be settled before the call. The first misfit fails the
 * running test under the control's object name and ends the walk.
 */
#pragma once

// Checks that the captions of a window's fixed-size controls fit with this platform's fonts.

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QTest>
#include <QWidget>

namespace kv::test {

inline void verifyCaptionsNotClipped(const QWidget& window)
{
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        if (label->text().isEmpty())
            continue;
        // A wrapped label has its width given, so its height is what can run out; an unwrapped one
        // runs out of width.
        if (label->wordWrap())
            QVERIFY2(label->heightForWidth(label->width()) <= label->height(),
                     qPrintable(label->objectName()));
        else
            QVERIFY2(label->sizeHint().width() <= label->width(), qPrintable(label->objectName()));
        const QWidget* parent = label->parentWidget();
        QVERIFY2(parent->rect().contains(label->geometry()), qPrintable(label->objectName()));
    }
    for (const QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        if (button->text().isEmpty() || button->objectName().startsWith(QLatin1String("qt_")))
            continue; // parts of Qt's own controls
        // The extra pixels are allowances for spacing and frame: a push button with a 16-pixel
        // icon needs its text width plus 16 + 4 + 8 = 28.
        const int glyph = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
        const int indicator = qobject_cast<const QCheckBox*>(button) ? 20 : 8;
        const int needed =
            button->fontMetrics().horizontalAdvance(button->text()) + glyph + indicator;
        QVERIFY2(needed <= button->width(), qPrintable(button->objectName()));
        QVERIFY2(button->fontMetrics().height() <= button->height(),
                 qPrintable(button->objectName()));
    }
}

} // namespace kv::test
