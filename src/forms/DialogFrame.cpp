/*
 * Gives a dialog its title bar, title, fixed size and modality in one call.
 */
#include "forms/DialogFrame.h"

#include <QDialog>

namespace kv {

void setUpDialogFrame(QDialog& dialog, const QString& caption, QSize clientSize,
                      CaptionButtons buttons)
{
    // CustomizeWindowHint drops the default title bar buttons, so None leaves a title without a
    // close box.
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (buttons == CaptionButtons::CloseOnly)
        flags |= Qt::WindowCloseButtonHint;
    dialog.setWindowFlags(flags);
    dialog.setWindowTitle(caption);
    dialog.setFixedSize(clientSize);
    dialog.setModal(true);
    dialog.setAttribute(Qt::WA_QuitOnClose, false);
}

} // namespace kv
