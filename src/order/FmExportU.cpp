/*
 * Names the dialog and hands its title, size and lack of caption buttons to setUpDialogFrame.
 */
#include "order/FmExportU.h"

#include "app/DialogFrame.h"

namespace kv {

TFormExport::TFormExport(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormExport"));
    setUpDialogFrame(*this, QStringLiteral("Выгрузка..."), QSize(314, 239), CaptionButtons::None);
}

} // namespace kv
