/*
 * Reads and writes the program's small ini files in the data folder: the customer profile with its
 * saved total, the price list's stamp and the settings. Each function builds its path from the
 * folder and goes to the file again, so nothing is cached and no order of calls is needed. Plain
 * reads put a default in place of a missing value without reporting it; checkCustomerProfile() is
 * the one that looks for gaps in the profile and words them for the user. The proxy password
 * passes through a SecretProtector on its way in and out.
 */
#include "config/Configuration.h"

#include "config/IniFile.h"
#include "config/ProtectedValue.h"
#include "platform/Error.h"
#include "platform/LocaleFormat.h"
#include "platform/TextCodec.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace kv {
namespace {

// Stands in for a missing key. As it is not "1", a profile without Flag counts as off and selects
// the table "price".
const QString kProfileDefault = QStringLiteral("000000");
const char* const kProfileKeys[] = {"Org", "Col", "Region", "Flag", "email"};
// Of a key.sir no bigger than this the whole is looked at; a profile is a few hundred bytes.
constexpr qint64 kMaxProfileBytes = 1024 * 1024;

QString filePath(const QString& dataDir, const char* fileName)
{
    return QDir(dataDir).filePath(QString::fromLatin1(fileName));
}

QString readProfileKey(const QString& dataDir, const char* key)
{
    return ini::readValue(filePath(dataDir, kProfileFile), QStringLiteral("Options"),
                          QString::fromLatin1(key), kProfileDefault);
}

// what: the first sentence, naming the file and what is wrong with it.
QString profileProblemText(const QString& what)
{
    return what + QStringLiteral(" Без него программа не знает организацию, регион и колонку "
                                 "цен клиента. Файл key.sir выдаёт поставщик вместе с "
                                 "программой.");
}

} // namespace

// Only the exact text "1" is on; "01", "true" or an empty text are off.
bool isFlagOn(const QString& text)
{
    return text == QLatin1String("1");
}

QString priceTableName(const CustomerProfile& profile)
{
    return isFlagOn(profile.flag) ? QStringLiteral("pricereg") : QStringLiteral("price");
}

// The result does not show which values were defaults; checkCustomerProfile() tells that.
CustomerProfile readCustomerProfile(const QString& dataDir)
{
    CustomerProfile profile;
    profile.org = readProfileKey(dataDir, "Org");
    profile.col = readProfileKey(dataDir, "Col");
    profile.region = readProfileKey(dataDir, "Region");
    profile.flag = readProfileKey(dataDir, "Flag");
    profile.email = readProfileKey(dataDir, "email");
    return profile;
}

// Checks from the coarsest problem to the finest and returns the first one found: no file,
// unreadable, empty, no customer keys, no Col. The flag beside the text says whether the price
// column is known, and an empty text means that nothing is reported.
CustomerProfileCheck checkCustomerProfile(const QString& dataDir)
{
    const QString path = filePath(dataDir, kProfileFile);
    const QFileInfo file(path);
    const QString shownPath = QDir::toNativeSeparators(path);
    if (!file.exists())
        return {profileProblemText(
                    QStringLiteral("Не найден профиль клиента key.sir (%1).").arg(shownPath)),
                false};
    QByteArray bytes;
    try {
        // A folder of that name passes exists(). The error is thrown so that the handler below
        // words it like any other failed read.
        if (file.isDir())
            throw unableToRead(path, QStringLiteral("это папка"));
        bytes = readFileBytes(path, kMaxProfileBytes);
    } catch (const Error& error) {
        return {
            profileProblemText(
                QStringLiteral("Профиль клиента key.sir не прочитан. %1.").arg(error.message())),
            false};
    }
    // A file of nothing but white space counts as empty too.
    if (bytes.trimmed().isEmpty())
        return {
            profileProblemText(QStringLiteral("Профиль клиента key.sir (%1) пуст.").arg(shownPath)),
            false};
    // No line holds a line break: this default tells a missing key from any value.
    const QString absent = QStringLiteral("\n");
    QStringList missing;
    for (const char* key : kProfileKeys) {
        // Looked up with its own default instead of "000000", because a profile may really hold
        // that value, and such a key is present.
        if (ini::readValue(path, QStringLiteral("Options"), QString::fromLatin1(key), absent) ==
            absent)
            missing.append(QString::fromLatin1(key));
    }
    const bool priceColumn = !missing.contains(QStringLiteral("Col"));
    // With every key missing, Col is among them, so priceColumn is false here. Listing all the
    // keys at once tells the user that the section itself is lacking.
    if (missing.size() == qsizetype(std::size(kProfileKeys)))
        return {profileProblemText(QStringLiteral("В профиле клиента key.sir (%1) нет данных "
                                                  "клиента: раздела [Options] с ключами %2.")
                                       .arg(shownPath, missing.join(QStringLiteral(", ")))),
                priceColumn};
    // The other keys stand in with "000000"; without Col no price can be shown.
    if (!priceColumn)
        return {QStringLiteral("В профиле клиента key.sir (%1) в разделе [Options] нет ключа Col "
                               "(колонка цен клиента): прайс-лист открыть нельзя. Файл key.sir "
                               "выдаёт поставщик вместе с программой.")
                    .arg(shownPath),
                false};
    // Reached also when some keys other than Col are missing: without Region and email the profile
    // still passes, with no message.
    return {{}, true};
}

// A profile in which no total was saved yet reads as "0".
QString readSavedTotal(const QString& dataDir)
{
    return ini::readValue(filePath(dataDir, kProfileFile), QStringLiteral("Works"),
                          QStringLiteral("SumCol"), QStringLiteral("0"));
}

void writeSavedTotal(const QString& dataDir, const QString& total)
{
    ini::writeValue(filePath(dataDir, kProfileFile), QStringLiteral("Works"),
                    QStringLiteral("SumCol"), total);
}

// Gives the file's content with the new total and leaves the writing to the caller. Section and
// key must stay the same as in readSavedTotal() and writeSavedTotal(), or the total would be saved
// where it is not read.
QByteArray profileWithSavedTotal(const QString& dataDir, const QString& total)
{
    return ini::withValue(filePath(dataDir, kProfileFile), QStringLiteral("Works"),
                          QStringLiteral("SumCol"), total);
}

// Date and time fall back separately, so a stamp may hold one real value and one default. The
// caller picks the default and can choose one that no real stamp equals.
PriceListStamp readPriceListStamp(const QString& dataDir, const QString& defaultValue)
{
    const QString file = filePath(dataDir, kStampFile);
    const QString section = QStringLiteral("Options");
    return {ini::readValue(file, section, QStringLiteral("date"), defaultValue),
            ini::readValue(file, section, QStringLiteral("time"), defaultValue)};
}

QString readSetting(const QString& dataDir, const QString& section, const QString& key,
                    const QString& defaultValue)
{
    return ini::readValue(filePath(dataDir, kSettingsFile), section, key, defaultValue);
}

// A wrong number does not stop the program. A missing key reads as "90" and gives no warning; a
// text that parseInteger() rejects gives kDefaultHighlightDays together with a warning to show.
HighlightDaysSetting readHighlightDays(const QString& dataDir)
{
    const QString text = readSetting(dataDir, QStringLiteral("OptionsWork"),
                                     QStringLiteral("minusdate"), QStringLiteral("90"));
    try {
        return {parseInteger(text), {}};
    } catch (const Error& error) {
        return {kDefaultHighlightDays,
                QStringLiteral("Срок выделения новинок (minusdate в settings.ini): %1. "
                               "Используется %2 дней.")
                    .arg(error.message())
                    .arg(kDefaultHighlightDays)};
    }
}

void writeSetting(const QString& dataDir, const QString& section, const QString& key,
                  const QString& value)
{
    ini::writeValue(filePath(dataDir, kSettingsFile), section, key, value);
}

// A missing key means off.
bool readExcelExportOn(const QString& dataDir)
{
    return isFlagOn(readSetting(dataDir, QStringLiteral("OptionsWork"),
                                QStringLiteral("ExcelExportOn"), QStringLiteral("0")));
}

// A missing key reads as an empty text, the same form that writeProxyPassword() stores for no
// password, so unprotect() is also handed text that was never protected.
QString readProxyPassword(const QString& dataDir, SecretProtector& secrets)
{
    return secrets.unprotect(
        readSetting(dataDir, QStringLiteral("OptionsConnect"), QStringLiteral("PassH"), {}));
}

void writeProxyPassword(const QString& dataDir, SecretProtector& secrets, const QString& plain)
{
    // An empty password has nothing to hide; leaving it plain spares the keyring (and its
    // unlock prompt) for users without a proxy.
    const QString stored = plain.isEmpty() ? plain : secrets.protect(plain);
    // Written only after protect() has returned: if it throws, the password stored before stays as
    // it was.
    writeSetting(dataDir, QStringLiteral("OptionsConnect"), QStringLiteral("PassH"), stored);
}

} // namespace kv
