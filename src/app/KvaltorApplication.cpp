/*
 * Passes events through Qt's usual delivery and hands whatever a handler throws to the error
 * reporter.
 */
#include "app/KvaltorApplication.h"

#include "forms/ErrorHandler.h"
#include "platform/QtTranslations.h"

#include <exception>

namespace kv {

KvaltorApplication::KvaltorApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    installQtTranslations(*this);
}

bool KvaltorApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        reportException(std::current_exception());
        // Tells the sender that the event was not handled.
        return false;
    }
}

} // namespace kv
