#pragma once

// Message boxes in tests: recorded instead of shown.

#include "forms/MessageBox.h"

#include <QStringList>

namespace kv::test {

// From now on every message box is answered with OK and its text appended to `texts`, until
// setMessageInterceptor({}) puts the real boxes back.
inline void recordMessages(QStringList& texts)
{
    setMessageInterceptor([&texts](const ShownMessage& message) {
        texts.append(message.text);
        return QMessageBox::Ok;
    });
}

} // namespace kv::test
