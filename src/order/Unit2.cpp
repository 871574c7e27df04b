/*
 * Sets the quantity dialog's object name, caption, size and caption buttons through the shared
 * frame setup.
 */
#include "order/Unit2.h"

#include "app/DialogFrame.h"

namespace kv {

TForm2::TForm2(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form2"));
    setUpDialogFrame(*this, QStringLiteral("Выписать товар?"), QSize(383, 291),
                     CaptionButtons::CloseOnly);
}

} // namespace kv
