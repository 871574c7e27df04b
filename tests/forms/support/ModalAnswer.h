#pragma once

// Answering the program's modal dialogs from inside their event loops.

#include <QApplication>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace kv::test {

template <typename Widget> Widget* control(QWidget& window, const char* name)
{
    auto* found = window.findChild<Widget*>(QLatin1String(name));
    if (!found)
        qFatal("no control %s", name);
    return found;
}

// Answers the next modal dialog once its event loop runs.
inline void whenDialogShows(const std::function<void(QWidget&)>& answer)
{
    QTimer::singleShot(0, [answer] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog) {
            qWarning("no modal dialog is shown");
            return;
        }
        // A failed check inside the answer must not leave the dialog waiting for ever.
        const auto closeLeftOpen = qScopeGuard([dialog] {
            if (dialog->isVisible())
                dialog->close();
        });
        answer(*dialog);
    });
}

inline void click(QWidget& dialog, const char* button)
{
    control<QPushButton>(dialog, button)->click();
}

} // namespace kv::test
