#pragma once

#include <QDialog>

namespace kv {

// The settings dialog.
class TFormSettings : public QDialog
{
    Q_OBJECT
public:
    explicit TFormSettings(QWidget* parent = nullptr);
};

} // namespace kv
