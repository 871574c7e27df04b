/*
 * Sets up the question dialog's object name, title, size and frame without caption buttons.
 */
#include "net/FmInet1.h"

#include "app/DialogFrame.h"

namespace kv {

TForm4::TForm4(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form4"));
    setUpDialogFrame(*this, QStringLiteral("ВОПРОС"), QSize(307, 177), CaptionButtons::None);
}

} // namespace kv
