#include "forms/MessageBox.h"

namespace kv {
namespace {

MessageInterceptor& interceptor()
{
    static MessageInterceptor installed;
    return installed;
}

} // namespace

QMessageBox::StandardButton showMessage(const QString& text, QMessageBox::StandardButtons buttons,
                                        QMessageBox::Icon icon)
{
    // A copy, so that an interceptor may replace itself while it answers.
    if (const MessageInterceptor current = interceptor())
        return current(ShownMessage{applicationTitle(), text, buttons, icon});
    QMessageBox box(icon, applicationTitle(), text, buttons);
    // Messages quote file names, server replies and the user's own text: never markup.
    box.setTextFormat(Qt::PlainText);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void setMessageInterceptor(MessageInterceptor interceptor)
{
    kv::interceptor() = std::move(interceptor);
}

} // namespace kv
