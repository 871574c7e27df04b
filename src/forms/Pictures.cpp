#include "forms/Pictures.h"

// The resources live in a static library: register them before the first use.
static void registerKvaltorResources()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(kvaltor);
        return true;
    }();
    Q_UNUSED(registered);
}

namespace kv {

QPixmap logoPicture()
{
    registerKvaltorResources();
    return QPixmap(QStringLiteral(":/kvaltor/logo.jpg"), "JPG");
}

QPixmap iconPicture()
{
    registerKvaltorResources();
    return QPixmap(QStringLiteral(":/kvaltor/icon48.png"), "PNG");
}

QPixmap fittedPicture(const QPixmap& picture, QSize box)
{
    return picture.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

} // namespace kv
