/*
 * Filters the events of the object it is installed on and answers a vertical wheel turn with a key
 * press. The press is delivered before the filter returns, and the true result then stops the
 * wheel event. The press passes an application-wide filter too, but is let through because it is
 * no wheel event.
 */
#include "app/WheelToKey.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWheelEvent>
#include <QWidget>

namespace kv {
namespace {

bool isVerticalTurn(const QWheelEvent& wheel)
{
    const QPoint delta = wheel.angleDelta();
    if (delta.y() == 0 && delta.x() != 0)
        return false; // sideways scrolling
    if (delta.isNull() && wheel.phase() != Qt::NoScrollPhase)
        return false; // a touchpad gesture beginning or ending, no turn at all
    return true;
}

} // namespace

WheelToKey::WheelToKey(QObject* parent) : QObject(parent) {}

bool WheelToKey::ApplicationMessage(QObject* receiver, QEvent* event)
{
    if (event->type() != QEvent::Wheel)
        return false;
    const auto& wheel = *static_cast<QWheelEvent*>(event);
    if (!isVerticalTurn(wheel))
        return false;
    const int key = wheel.angleDelta().y() > 0 ? Qt::Key_Up : Qt::Key_Down;
    QObject* target = QApplication::focusWidget();
    // With no focused control, the press goes to the object the wheel event was meant for.
    if (!target)
        target = receiver;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
    return true;
}

bool WheelToKey::eventFilter(QObject* watched, QEvent* event)
{
    return ApplicationMessage(watched, event) || QObject::eventFilter(watched, event);
}

} // namespace kv
