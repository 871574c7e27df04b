#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <optional>

namespace kv {

// Numbers, dates and times as the user sees them: QLocale() (the system locale unless a
// test sets a default). No group separators, because the files keep numbers without them.

// General format, at most 15 significant digits: 0,1 + 0,2 gives "0,3" under a comma locale.
QString formatNumber(double value);
// Text -> number with the locale's decimal separator; blanks around are allowed.
// Throws Error "«text» не является числом" when the text is not a number.
double parseNumber(const QString& text);
// The same reading for a text that may well be no number: nothing then, and no error.
std::optional<double> readNumber(const QString& text);
// Whole number (quantities, minusdate, PortH); throws Error "«text» не является целым числом",
// or "«text» — слишком большое число" for digits beyond what a whole number holds.
// True for digits with at most a sign in front: a whole number as text, however large.
bool isSignedDigits(QStringView text);
int parseInteger(const QString& text);

// The locale's short date form, always with a four-digit year so that the text converts
// back to the same date.
QString shortDateFormat();
QString formatShortDate(const QDate& date);
std::optional<QDate> parseShortDate(const QString& text);
// The locale's long time form.
QString formatLongTime(const QTime& time);
// A moment as the program's messages and notes give it: short date, " в ", long time.
QString formatDateAtTime(const QDateTime& moment);

} // namespace kv
