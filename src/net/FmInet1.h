#pragma once

#include <QDialog>

namespace kv {

// The question and progress dialog of the network operations.
class TForm4 : public QDialog
{
    Q_OBJECT
public:
    explicit TForm4(QWidget* parent = nullptr);
};

} // namespace kv
