#pragma once

#include <QSize>
#include <QString>

class QDialog;

namespace kv {

enum class CaptionButtons
{
    None,
    CloseOnly
};

// The frame every dialog of the program shares: created once and shown modally again and
// again, fixed size, centred on the desktop, never what keeps the program running once the
// main window is closed. The window manager's frame comes on top of the client size.
void setUpDialogFrame(QDialog& dialog, const QString& caption, QSize clientSize,
                      CaptionButtons buttons);

} // namespace kv
