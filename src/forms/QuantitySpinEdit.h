#pragma once

#include <QAbstractSpinBox>

namespace kv {

// The quantity field: a whole-number spin field without bounds whose text is kept as typed,
// so that what the user typed reaches the order unchanged. Typing accepts a sign and digits;
// the arrows step the whole number by 1.
class QuantitySpinEdit : public QAbstractSpinBox
{
    Q_OBJECT
public:
    explicit QuantitySpinEdit(QWidget* parent = nullptr);

    void setText(const QString& text);
    void stepBy(int steps) override;
    QValidator::State validate(QString& input, int& position) const override;

Q_SIGNALS:
    // Every change of the text: typed, stepped or set.
    void changed();

protected:
    StepEnabled stepEnabled() const override;
};

} // namespace kv
