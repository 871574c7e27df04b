#pragma once

#include <QDialog>

namespace kv {

// The quantity dialog of the order.
class TForm2 : public QDialog
{
    Q_OBJECT
public:
    explicit TForm2(QWidget* parent = nullptr);
};

} // namespace kv
