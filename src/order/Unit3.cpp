#include "order/Unit3.h"

#include "app/DialogFrame.h"

namespace kv {

TForm3::TForm3(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form3"));
    setUpDialogFrame(*this, QStringLiteral("Удалить?"), QSize(405, 162), CaptionButtons::CloseOnly);
    // This dialog opens at its own place, not centred.
    move(493, 279);
}

} // namespace kv
