#pragma once

#include <QApplication>

namespace kv {

// The application object. Its notify() is the backstop of error handling: an exception that
// escaped a handler is shown by the default handler and never crosses Qt's event loop.
class KvaltorApplication : public QApplication
{
    Q_OBJECT
public:
    KvaltorApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace kv
