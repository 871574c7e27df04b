/*
 * Gives the About dialog its object name, title and 524 by 304 frame.
 */
#include "app/fmaboutU.h"

#include "app/DialogFrame.h"

namespace kv {

TFmAbout1::TFmAbout1(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FmAbout1"));
    setUpDialogFrame(*this, QStringLiteral("О программе"), QSize(524, 304), CaptionButtons::None);
}

} // namespace kv
