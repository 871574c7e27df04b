// The update drills' price-list updater: two versions of a price list, installed in turn
// through the real PriceListUpdate from a real HTTP server, and a check of what a folder holds
// after the updater was killed or the disk ran full. The table is "price", its price Price03.
//
//   update_loop prepare <web root> <data folder>
//       Lays out <web root>/a/files/orvendi/ and <web root>/b/files/orvendi/ with the demo
//       distributor's files, two versions that differ in every file (rows, date and time,
//       news), keeps each version's unpacked table as <web root>/<v>/price.dbf, and installs
//       version a into the data folder.
//   update_loop run <data folder> <host:port> <web root>
//       Installs b, a, b, ... from http://<host:port>/<v>/files/orvendi/ until killed; prints
//       "installed" once the first update is in place.
//   update_loop once <data folder> <host:port/v>
//       One update. Prints the error and exits with 1 when it fails.
//   update_loop check <data folder> <web root>
//       Starts as the program does (completeInterruptedUpdate), then checks that the table
//       opens as a dBASE table, that it is one version's table byte for byte, and that the
//       stamp, news and archive are the same version's, with nothing else left. Prints
//       "ok version=<v> journal=<0|1> paired=<0|1>" (journal: an install had to be rolled
//       forward; paired: the table and stamp already matched before that), or the fault and
//       exits with 1.
#include "catalogue/DbfTable.h"
#include "config/Configuration.h"
#include "demo/DemoDistributor.h"
#include "net/HttpClient.h"
#include "net/PriceListUpdate.h"
#include "net/TransferControl.h"
#include "net/UnpackArchive.h"
#include "net/UpdateJournal.h"
#include "platform/AtomicFile.h"
#include "platform/Error.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstdio>

namespace {

using kv::Error;

const QString kTable = QStringLiteral("price");
const QStringList kVersions{QStringLiteral("a"), QStringLiteral("b")};
const QStringList kFiles{QStringLiteral("price.dbf"), QStringLiteral("price.arc"),
                         QStringLiteral("news.spr"), QStringLiteral("dp.spr")};

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Where a version's file is kept: the published ones, and the unpacked table.
QString versionFile(const QString& webRoot, const QString& version, const QString& name)
{
    const QDir root(webRoot);
    if (name == QLatin1String("price.dbf"))
        return root.filePath(version + QStringLiteral("/price.dbf"));
    return root.filePath(version + QStringLiteral("/files/orvendi/") + name);
}

void copyOver(const QString& from, const QString& to)
{
    QFile::remove(to);
    if (!QFile::copy(from, to))
        throw Error(QStringLiteral("cannot copy %1 to %2").arg(from, to));
}

int prepare(const QString& webRoot, const QString& dataDir)
{
    const QDateTime times[] = {QDateTime(QDate(2026, 1, 10), QTime(8, 15)),
                               QDateTime(QDate(2026, 2, 20), QTime(17, 45))};
    const int rows[] = {1800, 2600};
    for (int v = 0; v < 2; ++v) {
        const QString folder = QDir(webRoot).filePath(kVersions.at(v));
        kv::demo::layOutDemoDistributor(folder, {rows[v], times[v]});
        kv::UnpackArchive(versionFile(webRoot, kVersions.at(v), QStringLiteral("price.arc")),
                          versionFile(webRoot, kVersions.at(v), QStringLiteral("price.dbf")));
    }
    for (const QString& name : kFiles)
        copyOver(versionFile(webRoot, kVersions.at(0), name), dataDir + name);
    std::printf("prepared\n");
    return 0;
}

void updateOnce(const QString& dataDir, const QString& server)
{
    kv::TransferControl control;
    kv::HttpClient client(control);
    kv::PriceListUpdate update(dataDir, kTable, QStringLiteral("Price03"));
    update.download(client, server);
    update.install();
}

int run(const QString& dataDir, const QString& hostAndPort)
{
    for (int round = 1;; ++round) {
        updateOnce(dataDir, hostAndPort + QLatin1Char('/') + kVersions.at(round % 2));
        if (round == 1) {
            std::printf("installed\n");
            std::fflush(stdout);
        }
    }
}

// The version whose file this is; empty for none.
QString versionOf(const QString& webRoot, const QString& dataDir, const QString& name)
{
    const QByteArray bytes = bytesOf(dataDir + name);
    for (const QString& version : kVersions) {
        if (!bytes.isEmpty() && bytes == bytesOf(versionFile(webRoot, version, name)))
            return version;
    }
    return {};
}

int check(const QString& dataDir, const QString& webRoot)
{
    const bool journal = QFile::exists(dataDir + QLatin1String(kv::kUpdateJournalFile));
    const bool paired = !versionOf(webRoot, dataDir, QStringLiteral("price.dbf")).isEmpty() &&
                        versionOf(webRoot, dataDir, QStringLiteral("price.dbf")) ==
                            versionOf(webRoot, dataDir, QStringLiteral("dp.spr"));
    kv::completeInterruptedUpdate(dataDir, kTable);

    int records = -1;
    try {
        const kv::DbfTable table(dataDir + QStringLiteral("price.dbf"));
        records = table.recordCount();
    } catch (const Error& error) {
        std::printf("FAULT: the table does not open: %s\n", error.message().toUtf8().constData());
        return 1;
    }
    const QString version = versionOf(webRoot, dataDir, QStringLiteral("price.dbf"));
    if (version.isEmpty()) {
        std::printf("FAULT: the table (%d records) is neither version's table\n", records);
        return 1;
    }
    for (const QString& name : kFiles) {
        const QString other = versionOf(webRoot, dataDir, name);
        if (other != version) {
            std::printf("FAULT: table of version %s beside %s of version %s\n",
                        version.toUtf8().constData(), name.toUtf8().constData(),
                        other.isEmpty() ? "none" : other.toUtf8().constData());
            return 1;
        }
    }
    const kv::PriceListStamp stamp = kv::readPriceListStamp(dataDir, QStringLiteral("00"));
    const QString expected = version == QLatin1String("a") ? QStringLiteral("10.01.26 08.15")
                                                           : QStringLiteral("20.02.26 17.45");
    if (stamp.shown() != expected) {
        std::printf("FAULT: the stamp of version %s reads %s, not %s\n",
                    version.toUtf8().constData(), stamp.shown().toUtf8().constData(),
                    expected.toUtf8().constData());
        return 1;
    }
    const QStringList entries =
        QDir(dataDir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    QStringList expectedEntries = kFiles;
    expectedEntries.sort();
    if (entries != expectedEntries) {
        std::printf("FAULT: the folder holds %s\n",
                    entries.join(QStringLiteral(", ")).toUtf8().constData());
        return 1;
    }
    std::printf("ok version=%s records=%d stamp=%s journal=%d paired=%d\n",
                version.toUtf8().constData(), records, stamp.shown().toUtf8().constData(),
                int(journal), int(paired));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    kv::ignoreFileSizeLimitSignal();
    QCoreApplication application(argc, argv);
    const QStringList args = application.arguments().mid(1);
    const auto folder = [&](int i) {
        const QString path = args.at(i);
        return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
    };
    try {
        if (args.size() == 3 && args.at(0) == QLatin1String("prepare"))
            return prepare(args.at(1), folder(2));
        if (args.size() == 4 && args.at(0) == QLatin1String("run"))
            return run(folder(1), args.at(2));
        if (args.size() == 3 && args.at(0) == QLatin1String("check"))
            return check(folder(1), args.at(2));
        if (args.size() == 3 && args.at(0) == QLatin1String("once")) {
            updateOnce(folder(1), args.at(2));
            std::printf("updated\n");
            return 0;
        }
    } catch (const Error& error) {
        std::printf("%s\n", error.message().toUtf8().constData());
        return 1;
    }
    std::fprintf(stderr, "usage: update_loop prepare|run|once|check ...\n");
    return 2;
}
