#include "config/Configuration.h"

#include "config/IniFile.h"
#include "config/ProtectedValue.h"
#include "platform/Error.h"
#include "platform/LocaleFormat.h"

#include <QDir>

namespace kv {
namespace {

const QString kProfileDefault = QStringLiteral("000000");

QString filePath(const QString& dataDir, const char* fileName)
{
    return QDir(dataDir).filePath(QString::fromLatin1(fileName));
}

QString readProfileKey(const QString& dataDir, const char* key)
{
    return ini::readValue(filePath(dataDir, kProfileFile), QStringLiteral("Options"),
                          QString::fromLatin1(key), kProfileDefault);
}

} // namespace

bool isFlagOn(const QString& text)
{
    return text == QLatin1String("1");
}

QString priceTableName(const CustomerProfile& profile)
{
    return isFlagOn(profile.flag) ? QStringLiteral("pricereg") : QStringLiteral("price");
}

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

QByteArray profileWithSavedTotal(const QString& dataDir, const QString& total)
{
    return ini::withValue(filePath(dataDir, kProfileFile), QStringLiteral("Works"),
                          QStringLiteral("SumCol"), total);
}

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

bool readExcelExportOn(const QString& dataDir)
{
    return isFlagOn(readSetting(dataDir, QStringLiteral("OptionsWork"),
                                QStringLiteral("ExcelExportOn"), QStringLiteral("0")));
}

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
    writeSetting(dataDir, QStringLiteral("OptionsConnect"), QStringLiteral("PassH"), stored);
}

} // namespace kv
