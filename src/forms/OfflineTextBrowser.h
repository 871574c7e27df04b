#pragma once

#include <QTextBrowser>

namespace kv {

// Read-only rich-text view for text that comes from the network: it never loads anything
// the text refers to (no local files, no images, no links followed).
class OfflineTextBrowser : public QTextBrowser
{
    Q_OBJECT
public:
    explicit OfflineTextBrowser(QWidget* parent = nullptr);

    QVariant loadResource(int type, const QUrl& name) override;
};

} // namespace kv
