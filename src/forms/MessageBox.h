#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>

namespace kv {

// Caption of every message box.
inline const QString& applicationTitle()
{
    static const QString title = QStringLiteral("КВОРД-Сервис - Система заказов");
    return title;
}

// Every message box of the program goes through here. Shows a modal box captioned with the
// application title and returns the button pressed.
QMessageBox::StandardButton showMessage(const QString& text,
                                        QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                        QMessageBox::Icon icon = QMessageBox::Information);

// Tests read the shown texts and preset the answers: while an interceptor is installed no box
// is shown and the interceptor's answer is returned instead.
struct ShownMessage
{
    QString caption;
    QString text;
    QMessageBox::StandardButtons buttons;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};
using MessageInterceptor = std::function<QMessageBox::StandardButton(const ShownMessage&)>;
void setMessageInterceptor(MessageInterceptor interceptor); // empty function: show real boxes

} // namespace kv
