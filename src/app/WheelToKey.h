#pragma once

#include <QObject>

namespace kv {

// Application-wide filter: every mouse-wheel turn becomes one Up key press (turned away from
// the user) or one Down key press (towards the user, or no delta) for the focused control,
// however many notches the turn carries. The wheel event itself is swallowed and no key
// release is made. Install it on the application so it works in every window, modal dialogs
// included.
class WheelToKey : public QObject
{
    Q_OBJECT
public:
    explicit WheelToKey(QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace kv
