#include "app/Startup.h"

#include "order/SavedOrder.h"
#include "platform/Error.h"
#include "platform/LocaleFormat.h"

#include <QFileInfo>

namespace kv {

Startup::Startup(QString dataDir) : m_dataDir(std::move(dataDir)) {}

CustomerProfile Startup::readProfile() const
{
    return readCustomerProfile(m_dataDir);
}

HighlightDaysSetting Startup::readHighlightDays() const
{
    const QString text = readSetting(m_dataDir, QStringLiteral("OptionsWork"),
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

QString Startup::priceTableName(const CustomerProfile& profile)
{
    return isFlagOn(profile.flag) ? QStringLiteral("pricereg") : QStringLiteral("price");
}

bool Startup::priceTableExists(const QString& tableName) const
{
    return QFileInfo(m_dataDir + tableName + QStringLiteral(".dbf")).isFile();
}

QString Startup::readStampText() const
{
    const PriceListStamp stamp = readPriceListStamp(m_dataDir, QStringLiteral("000"));
    return stamp.date + QLatin1Char(' ') + stamp.time;
}

bool Startup::savedOrderExists() const
{
    return QFileInfo(savedOrderPath()).isFile();
}

QString Startup::savedOrderPath() const
{
    return m_dataDir + QLatin1String(kSavedOrderFile);
}

QString Startup::readSavedTotal() const
{
    return kv::readSavedTotal(m_dataDir);
}

} // namespace kv
