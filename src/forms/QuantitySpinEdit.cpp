#include "forms/QuantitySpinEdit.h"

#include "platform/LocaleFormat.h"

#include <QLineEdit>
#include <QLocale>

#include <algorithm>
#include <limits>

namespace kv {

QuantitySpinEdit::QuantitySpinEdit(QWidget* parent) : QAbstractSpinBox(parent)
{
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    connect(lineEdit(), &QLineEdit::textChanged, this, &QuantitySpinEdit::changed);
}

void QuantitySpinEdit::setText(const QString& text)
{
    lineEdit()->setText(text);
}

void QuantitySpinEdit::stepBy(int steps)
{
    // Text that is not a whole number steps from 0; the value stays inside the whole numbers.
    bool ok = false;
    const qint64 value = QLocale().toInt(text().trimmed(), &ok);
    const qint64 stepped = std::clamp<qint64>(
        (ok ? value : 0) + steps, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    setText(QString::number(stepped));
    selectAll();
}

// Only what can still become a whole number is taken: a sign first, digits after it. The text
// is checked as a quantity when the dialog is answered, not while it is typed.
QValidator::State QuantitySpinEdit::validate(QString& input, int&) const
{
    const bool beingTyped =
        input.isEmpty() || input == QLatin1String("+") || input == QLatin1String("-");
    return beingTyped || isSignedDigits(input) ? QValidator::Acceptable : QValidator::Invalid;
}

QAbstractSpinBox::StepEnabled QuantitySpinEdit::stepEnabled() const
{
    return StepUpEnabled | StepDownEnabled;
}

} // namespace kv
