/*
 * Turns a caught exception into a text and shows it in a message box, writing it to the log if the
 * box itself throws.
 */
#include "forms/ErrorHandler.h"

#include "forms/MessageBox.h"
#include "platform/Error.h"

#include <QtGlobal>

namespace kv {
namespace {

QString describe(std::exception_ptr error)
{
    // std::rethrow_exception must not be given a null pointer.
    if (!error)
        return QStringLiteral("Непредвиденная ошибка");
    try {
        std::rethrow_exception(error);
    } catch (const Error& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("Непредвиденная ошибка");
    }
}

} // namespace

void reportError(const QString& text) noexcept
{
    try {
        showMessage(text, QMessageBox::Ok, QMessageBox::Critical);
    } catch (...) {
        // The handler of last resort has nowhere else to go; the text must not be lost.
        qCritical("%s", qUtf8Printable(text));
    }
}

void reportException(std::exception_ptr error) noexcept
{
    QString text;
    try {
        text = describe(error);
    } catch (...) {
        // Building the text can throw too, for instance when memory runs out; an exception leaving
        // this noexcept function would end the program.
        text = QStringLiteral("Непредвиденная ошибка");
    }
    reportError(text);
}

} // namespace kv
