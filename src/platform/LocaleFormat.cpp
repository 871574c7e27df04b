#include "platform/LocaleFormat.h"

#include "platform/Error.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace kv {
namespace {

// Group separators are neither written nor accepted: "1 234" is more likely a typing slip
// than a thousand, and the files never hold them.
QLocale userLocale()
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    return locale;
}

} // namespace

QString formatNumber(double value)
{
    return userLocale().toString(value, 'g', 15);
}

double parseNumber(const QString& text)
{
    if (const std::optional<double> value = readNumber(text))
        return *value;
    throw Error(QStringLiteral("«%1» не является числом").arg(text));
}

std::optional<double> readNumber(const QString& text)
{
    bool ok = false;
    const double value = userLocale().toDouble(text.trimmed(), &ok);
    // "inf" and "nan" read as numbers, but no price or sum can be one.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

bool isSignedDigits(QStringView text)
{
    const QStringView digits =
        text.mid(text.startsWith(QLatin1Char('+')) || text.startsWith(QLatin1Char('-')) ? 1 : 0);
    return !digits.isEmpty() && std::all_of(digits.begin(), digits.end(), [](QChar character) {
        return character >= QLatin1Char('0') && character <= QLatin1Char('9');
    });
}

int parseInteger(const QString& text)
{
    bool ok = false;
    const QString trimmed = text.trimmed();
    const int value = userLocale().toInt(trimmed, &ok);
    if (ok)
        return value;
    // Digits alone are a whole number all the same, only one that cannot be held.
    if (isSignedDigits(trimmed))
        throw Error(QStringLiteral("«%1» — слишком большое число").arg(text));
    throw Error(QStringLiteral("«%1» не является целым числом").arg(text));
}

QString shortDateFormat()
{
    // A two-digit year would read back in the wrong century (26 as 1926).
    const QString format = QLocale().dateFormat(QLocale::ShortFormat);
    QString widened;
    for (qsizetype at = 0; at < format.size();) {
        qsizetype end = at;
        while (end < format.size() && format.at(end) == format.at(at))
            ++end;
        const QStringView run = QStringView(format).mid(at, end - at);
        widened += run == u"yy" ? QStringView(u"yyyy") : run;
        at = end;
    }
    return widened;
}

QString formatShortDate(const QDate& date)
{
    return QLocale().toString(date, shortDateFormat());
}

std::optional<QDate> parseShortDate(const QString& text)
{
    const QDate date = QLocale().toDate(text.trimmed(), shortDateFormat());
    if (!date.isValid())
        return std::nullopt;
    return date;
}

QString formatLongTime(const QTime& time)
{
    // Qt's long form ends with the time zone ("t"), which a bare time of day does not have.
    QString format = QLocale().timeFormat(QLocale::LongFormat);
    format.remove(QLatin1Char('t'));
    return time.toString(format.trimmed());
}

QString formatDateAtTime(const QDateTime& moment)
{
    return formatShortDate(moment.date()) + QStringLiteral(" в ") + formatLongTime(moment.time());
}

} // namespace kv
