/*
 * Answers each start-up question by going to the data folder again. Nothing read is kept, so a
 * later call sees a file that changed meanwhile. Paths are made by plain concatenation, so the
 * folder given must end with a separator.
 */
#include "app/Startup.h"

#include "order/SavedOrder.h"

#include <QFileInfo>

namespace kv {

Startup::Startup(QString dataDir) : m_dataDir(std::move(dataDir)) {}

CustomerProfile Startup::readProfile() const
{
    return readCustomerProfile(m_dataDir);
}

HighlightDaysSetting Startup::readHighlightDays() const
{
    // Without kv:: the name would find this member, which takes no argument.
    return kv::readHighlightDays(m_dataDir);
}

QString Startup::priceTableName(const CustomerProfile& profile)
{
    return isFlagOn(profile.flag) ? QStringLiteral("pricereg") : QStringLiteral("price");
}

bool Startup::priceTableExists(const QString& tableName) const
{
    // A folder of that name does not count.
    return QFileInfo(m_dataDir + tableName + QStringLiteral(".dbf")).isFile();
}

QString Startup::readStampText() const
{
    return readPriceListStamp(m_dataDir, QStringLiteral("000")).shown();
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
