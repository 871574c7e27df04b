/*
 * Gives the legend dialog its object name, title and 204 by 113 frame.
 */
#include "app/fmlegendU.h"

#include "app/DialogFrame.h"

namespace kv {

Tfmlegend::Tfmlegend(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmlegend"));
    setUpDialogFrame(*this, QStringLiteral("Легенда..."), QSize(204, 113), CaptionButtons::None);
}

} // namespace kv
