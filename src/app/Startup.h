#pragma once

#include "config/Configuration.h"

#include <QString>

namespace kv {

// What the main window's start-up reads from the files in DataDir, one question at a time,
// in the order the start-up asks them.
class Startup
{
public:
    explicit Startup(QString dataDir);

    CustomerProfile readProfile() const;
    // settings.ini minusdate; text that is not a whole number gives 90 and a message for
    // the user instead of stopping the start-up.
    HighlightDaysSetting readHighlightDays() const;
    // "pricereg" when the profile's Flag is on ("1"), otherwise "price".
    static QString priceTableName(const CustomerProfile& profile);
    bool priceTableExists(const QString& tableName) const;
    // dp.spr: date, one blank, time; "000" for each that is missing.
    QString readStampText() const;
    bool savedOrderExists() const;
    QString savedOrderPath() const;
    // key.sir [Works] SumCol, default "0".
    QString readSavedTotal() const;

private:
    QString m_dataDir;
};

} // namespace kv
