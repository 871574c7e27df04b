/*
 * Gives the settings dialog its object name, title, size and a caption without buttons.
 */
#include "config/FmSettings.h"

#include "app/DialogFrame.h"

namespace kv {

TFormSettings::TFormSettings(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormSettings"));
    setUpDialogFrame(*this, QStringLiteral("Настройки"), QSize(414, 297), CaptionButtons::None);
}

} // namespace kv
