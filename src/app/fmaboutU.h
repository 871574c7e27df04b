#pragma once

#include <QDialog>

namespace kv {

// The About window.
class TFmAbout1 : public QDialog
{
    Q_OBJECT
public:
    explicit TFmAbout1(QWidget* parent = nullptr);
};

} // namespace kv
