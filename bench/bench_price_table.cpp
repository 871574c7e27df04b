// Price table engine on demo price lists of 100,000 and 1,000,000 rows, each figure beside
// its floor measured in the same run: the time from opening the table to its first page
// readable and to its index complete; the index's memory beside the names as single bytes;
// one keystroke of the quick search beside one AVX2 pass over the folded names
// (FoldedScanFloor.h), for the commonest letter, pair and triple of letters (the largest
// results, the hardest keystrokes) and for 1, 3 and 8 letters of a name from the middle of
// the list. Each size is measured in a fresh process, so that its peak memory is its own.
//
//   bench_price_table            writes the tables into a temporary folder and measures
//   bench_price_table --measure <folder> <file>    measures one table (used by the above)
#include "FoldedScanFloor.h"
#include "catalogue/CatalogueQuery.h"
#include "catalogue/NameSearch.h"
#include "catalogue/PriceTable.h"
#include "demo/DemoPriceList.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <thread>
#include <vector>

using namespace kv;

namespace {

constexpr int kRuns = 21;
constexpr int kScreenRows = 30; // rows the grid shows at once
const QString kPriceColumn = QStringLiteral("Price01");

double peakRssMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

double milliseconds(const QElapsedTimer& timer)
{
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

double megabytes(size_t bytes)
{
    return static_cast<double>(bytes) / 1048576.0;
}

// What the grid asks for after a query: the texts of its first screen.
void readFirstScreen(const CatalogueQuery& query)
{
    const int rows = std::min(kScreenRows, query.shownRowCount());
    qsizetype characters = 0;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < 9; ++column)
            characters += query.text(row, column).size();
    }
    if (characters < 0)
        std::puts("impossible");
}

struct Timing
{
    double median = 0;
    double worst = 0;
    int rows = 0;
};

Timing timeKeystroke(CatalogueQuery& query, const CatalogueStatement& statement)
{
    std::vector<double> times;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer timer;
        timer.start();
        query.close();
        query.setStatement(statement);
        query.open();
        readFirstScreen(query);
        times.push_back(milliseconds(timer));
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.back(), query.rowCount()};
}

int measure(const QString& folder, const QString& file)
{
    const double rssAtStart = peakRssMegabytes();
    auto query = std::make_unique<CatalogueQuery>(folder);

    QElapsedTimer timer;
    timer.start();
    query->setStatement(fullCatalogue(file, kPriceColumn));
    query->open();
    query->first();
    readFirstScreen(*query);
    const double firstPageTime = milliseconds(timer);
    const int rows = query->rowCount(); // waits for the index
    const double indexTime = milliseconds(timer);
    const double rssAfterOpen = peakRssMegabytes();

    // A name from the middle of the list and its category.
    query->setCurrentRow(rows / 2);
    const QString name = query->fieldText(QStringLiteral("TovarName")).trimmed();
    const QString category = query->fieldText(QStringLiteral("VidTovar"));

    const PriceTable table(QDir(folder).filePath(file)); // for the floors
    table.waitForIndex();
    const size_t nameBytes = table.foldedNames().size();
    std::printf("rows %d, file %.1f MB, names of %.1f characters on average\n", rows,
                megabytes(static_cast<size_t>(QFileInfo(QDir(folder).filePath(file)).size())),
                static_cast<double>(nameBytes) / rows);
    std::printf("  open to first page readable: %.1f ms; index complete: %.1f ms (%u threads)\n",
                firstPageTime, indexTime, std::thread::hardware_concurrency());
    std::printf("  index memory: %.1f MB; floor, the names as single bytes: %.1f MB; ratio %.2f\n",
                megabytes(table.indexBytes()), megabytes(nameBytes),
                static_cast<double>(table.indexBytes()) / static_cast<double>(nameBytes));
    std::printf("  peak RSS after open: %.1f MB (process at start %.1f MB)\n", rssAfterOpen,
                rssAtStart);
    std::printf("  keystroke (search and first screen), median / worst of %d, scan %s, beside the "
                "floor (one AVX2 pass over the folded names, median) and the ratio:\n",
                kRuns, nameScanName(bestNameScan()));
    std::printf("    search text  | rows    | name only             | + category + in stock\n");
    const std::array<QString, 3> commonest = bench::commonestTexts(table);
    QStringList texts(commonest.begin(), commonest.end());
    for (const int length : {1, 3, 8})
        texts << name.left(length);
    for (const QString& text : texts) {
        std::printf("    %s |", qPrintable(QStringLiteral("\"%1\"").arg(text).leftJustified(12)));
        const double floor = bench::floorMilliseconds(table, text, kRuns);
        int found = 0;
        for (const bool conditions : {false, true}) {
            CatalogueStatement statement = fullCatalogue(file, kPriceColumn);
            statement.nameContains = text;
            if (conditions) {
                statement.categoryContains = category;
                statement.inStockOnly = true;
            }
            const Timing timing = timeKeystroke(*query, statement);
            if (!conditions) {
                found = timing.rows;
                std::printf(" %7d |", found);
            }
            std::printf(" %5.2f / %5.2f ms %4.1fx |", timing.median, timing.worst,
                        floor > 0 ? timing.median / floor : 0.0);
        }
        std::printf(" floor %.2f ms\n", floor);
    }
    std::printf("  peak RSS after the searches: %.1f MB\n\n", peakRssMegabytes());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    const QStringList arguments = application.arguments();
    if (arguments.size() == 4 && arguments.at(1) == QStringLiteral("--measure"))
        return measure(arguments.at(2), arguments.at(3));

    std::printf("Targets at 1,000,000 rows: index memory <= 50 MB; keystroke <= 3x its floor; "
                "first page readable, with the index built after, within 150 ms of the start.\n\n");
    std::fflush(stdout);
    QTemporaryDir folder;
    for (const int rows : {100'000, 1'000'000}) {
        const QString file = QStringLiteral("price%1.dbf").arg(rows);
        demo::DemoPriceOptions options;
        options.rows = rows;
        demo::writeDemoPriceList(QDir(folder.path()).filePath(file), options);

        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(application.applicationFilePath(),
                    {QStringLiteral("--measure"), folder.path(), file});
        if (!child.waitForFinished(-1) || child.exitCode() != 0) {
            std::fprintf(stderr, "measuring %s failed\n", qPrintable(file));
            return 1;
        }
        QFile::remove(QDir(folder.path()).filePath(file));
    }
    return 0;
}
