#include "forms/OfflineTextBrowser.h"

#include <QByteArray>

namespace kv {

OfflineTextBrowser::OfflineTextBrowser(QWidget* parent) : QTextBrowser(parent)
{
    setReadOnly(true);
    setOpenLinks(false);
    setOpenExternalLinks(false);
}

QVariant OfflineTextBrowser::loadResource(int /*type*/, const QUrl& /*name*/)
{
    // An empty value, not a null one: for a null value the document would read local files
    // itself.
    return QVariant(QByteArray());
}

} // namespace kv
