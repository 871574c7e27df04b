#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace kv::demo {

// Packs a file as one zlib stream (RFC 1950), the form the distributor publishes its price
// table in. Streams; throws kv::Error with a Russian message.
void packArchive(const QString& sourcePath, const QString& archivePath);

// The distributor's news as RTF in Windows-1251, dated.
void writeDemoNews(const QString& path, const QDate& date);

struct DemoDistributorOptions
{
    int rows = 3120; // a few more goods than the customer's list
    QDateTime now = QDateTime::currentDateTime();
};

// Lays out the distributor's web folder: <webRoot>/files/orvendi/ with news.spr, dp.spr and
// price.arc, a newer price list than the demo installation's. Returns the paths written.
QStringList layOutDemoDistributor(const QString& webRoot, const DemoDistributorOptions& options);

} // namespace kv::demo
