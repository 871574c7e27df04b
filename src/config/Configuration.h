#pragma once

#include <QByteArray>
#include <QString>

namespace kv {

// File names inside DataDir (the executable's folder, with a trailing separator).
inline constexpr auto kProfileFile = "key.sir";
inline constexpr auto kSettingsFile = "settings.ini";
inline constexpr auto kStampFile = "dp.spr";
// The spreadsheet template of the Calc export.
inline constexpr auto kTemplateFile = "xls/template.xls";

// A flag is on only when its text is exactly "1".
bool isFlagOn(const QString& text);

struct CustomerProfile
{
    QString org;
    QString col;
    QString region;
    QString flag;
    QString email;
};

// key.sir [Options]: Org, Col, Region, Flag, email in this order, each "000000" when missing.
CustomerProfile readCustomerProfile(const QString& dataDir);

// What keeps key.sir from giving the profile, as the user is told it at start: the file
// missing, unreadable or empty, without [Options] or without its price column Col. Other keys
// missing are no problem: they read "000000". Reads the file only.
struct CustomerProfileCheck
{
    QString problem;          // names key.sir and what is wrong; empty when nothing is
    bool priceColumn = false; // whether it names the price column Col
};
CustomerProfileCheck checkCustomerProfile(const QString& dataDir);

// The price table the profile's Flag picks: "pricereg" when it is on, otherwise "price".
QString priceTableName(const CustomerProfile& profile);

// key.sir [Works] SumCol, default "0"; the write touches nothing else of the file.
QString readSavedTotal(const QString& dataDir);
void writeSavedTotal(const QString& dataDir, const QString& total);
// key.sir as writeSavedTotal would write it.
QByteArray profileWithSavedTotal(const QString& dataDir, const QString& total);

struct PriceListStamp
{
    QString date;
    QString time;

    // As the version label shows it: the date, one blank, the time.
    QString shown() const { return date + QLatin1Char(' ') + time; }
};
// dp.spr [Options] date and time, each with the given default ("000" at start, "00" later).
PriceListStamp readPriceListStamp(const QString& dataDir, const QString& defaultValue);

// settings.ini, read key by key when needed, with the caller's default.
QString readSetting(const QString& dataDir, const QString& section, const QString& key,
                    const QString& defaultValue);
void writeSetting(const QString& dataDir, const QString& section, const QString& key,
                  const QString& value);

// settings.ini [OptionsWork] ExcelExportOn, default "0": whether the export offers Excel
// rather than Calc.
bool readExcelExportOn(const QString& dataDir);

// settings.ini [OptionsWork] minusdate, default "90": the whole days within which goods count
// as new. Text that is not a whole number gives 90 and, in problem, a message for the user.
inline constexpr int kDefaultHighlightDays = 90;
struct HighlightDaysSetting
{
    int days = kDefaultHighlightDays;
    QString problem; // why the default replaced the stored text; empty when it did not
};
HighlightDaysSetting readHighlightDays(const QString& dataDir);

class SecretProtector;
// settings.ini [OptionsConnect] PassH: protected on write; a plain value from an older file is
// returned as it is. Default empty.
QString readProxyPassword(const QString& dataDir, SecretProtector& secrets);
void writeProxyPassword(const QString& dataDir, SecretProtector& secrets, const QString& plain);

} // namespace kv
