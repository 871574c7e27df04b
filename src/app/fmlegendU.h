#pragma once

#include <QDialog>

namespace kv {

// The legend of the catalogue's marks.
class Tfmlegend : public QDialog
{
    Q_OBJECT
public:
    explicit Tfmlegend(QWidget* parent = nullptr);
};

} // namespace kv
