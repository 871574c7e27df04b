#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace kv::demo {

struct DemoInstallationOptions
{
    int webPort = 8808;  // the demo distributor's web server on loopback
    int smtpPort = 8825; // its mail server on loopback
    int rows = 3000;     // goods in price.dbf
    bool writeStamp = true;
    QDateTime now = QDateTime::currentDateTime(); // price list dated today, stamp at this time
};

// The price-list stamp dp.spr of a list published at that moment.
QStringList demoStampLines(const QDateTime& now);

// Lays out a ready-to-run installation in the folder, created when missing: price.dbf, key.sir,
// kvaltor.ini, news.spr, settings.ini for a direct connection when there is none yet and, when
// asked, dp.spr. The user's temp.zak and an existing settings.ini are never touched and a saved order total in key.sir is kept, so a re-run keeps the order and the settings.
// Returns the paths written. Throws kv::Error with a Russian message.
QStringList layOutDemoInstallation(const QString& folder, const DemoInstallationOptions& options);

} // namespace kv::demo
