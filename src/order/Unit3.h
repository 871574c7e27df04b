#pragma once

#include <QDialog>

namespace kv {

// The confirmation before an order line is removed.
class TForm3 : public QDialog
{
    Q_OBJECT
public:
    explicit TForm3(QWidget* parent = nullptr);
};

} // namespace kv
