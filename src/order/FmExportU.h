#pragma once

#include <QDialog>

namespace kv {

// The order export dialog.
class TFormExport : public QDialog
{
    Q_OBJECT
public:
    explicit TFormExport(QWidget* parent = nullptr);
};

} // namespace kv
