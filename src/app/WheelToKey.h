#pragma once

#include <QObject>

namespace kv {

// Application-wide message filter: every turn of the (vertical) mouse wheel becomes one Up key
// press (turned away from the user) or one Down key press (towards the user, or no delta) for
// the focused control, however many notches the turn carries. The wheel event itself is
// swallowed and no key release is made. Sideways scrolling and the begin/end markers of a
// touchpad gesture are not wheel turns and pass unchanged. Install it on the application so it
// works in every window, modal dialogs included.
class WheelToKey : public QObject
{
    Q_OBJECT
public:
    explicit WheelToKey(QObject* parent = nullptr);

    // Returns true when the event was turned into a key press (and is to be swallowed).
    bool ApplicationMessage(QObject* receiver, QEvent* event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace kv
