// Price table engine: time from opening the table to the first rows, peak memory, and the
// time of one keystroke in the quick search, on demo price lists of 100,000 and 1,000,000
// rows. Each size is measured in a fresh process, so that its peak memory is its own.
//
//   bench_price_table            writes the tables into a temporary folder and measures
//   bench_price_table --measure <folder> <file>    measures one table (used by the above)
#include "catalogue/CaseFold.h"
#include "catalogue/CatalogueQuery.h"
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
#include <cstring>
#include <sys/resource.h>
#include <vector>

using namespace kv;

namespace {

constexpr int kRuns = 30;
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

// What the grid asks for after a query: the texts of its first screen.
void readFirstScreen(const CatalogueQuery& query)
{
    const int rows = std::min(kScreenRows, query.rowCount());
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
    const double openTime = milliseconds(timer);
    const int rows = query->rowCount();
    const double rssAfterOpen = peakRssMegabytes();

    // A name from the middle of the list, typed from its start, and its category.
    query->setCurrentRow(rows / 2);
    const QString name = query->fieldText(QStringLiteral("TovarName")).trimmed();
    const QString category = query->fieldText(QStringLiteral("VidTovar"));

    std::printf("rows %d, file %.1f MB\n", rows,
                static_cast<double>(QFileInfo(QDir(folder).filePath(file)).size()) / 1048576.0);
    std::printf("  open to first rows: %.1f ms\n", openTime);
    std::printf("  peak RSS after open: %.1f MB (process at start %.1f MB)\n", rssAfterOpen,
                rssAtStart);
    std::printf("  keystroke (search and first screen), median / worst of %d, rows found:\n",
                kRuns);
    std::printf("    search text | name only | + category | + in stock | + category + in stock\n");
    for (const int length : {1, 3, 8}) {
        const QString text = name.left(length);
        std::printf("    %s |", qPrintable(QStringLiteral("\"%1\"").arg(text).leftJustified(11)));
        for (const auto& [byCategory, inStock] :
             {std::pair{false, false}, {true, false}, {false, true}, {true, true}}) {
            CatalogueStatement statement = fullCatalogue(file, kPriceColumn);
            statement.nameContains = text;
            if (byCategory)
                statement.categoryContains = category;
            statement.inStockOnly = inStock;
            const Timing timing = timeKeystroke(*query, statement);
            std::printf(" %5.2f / %5.2f ms (%d) |", timing.median, timing.worst, timing.rows);
        }
        std::printf("\n");
    }
    std::printf("  peak RSS after the searches: %.1f MB\n", peakRssMegabytes());
    query.reset();

    // The floor: one plain pass that reads every folded name, eight bytes at a time, which
    // any search has to do at least.
    const PriceTable table(QDir(folder).filePath(file));
    const std::u16string_view names = table.foldedNames();
    const size_t bytes = names.size() * sizeof(char16_t);
    const auto* data = reinterpret_cast<const char*>(names.data());
    std::vector<double> times;
    quint64 checksum = 0;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer scan;
        scan.start();
        for (size_t at = 0; at + sizeof(quint64) <= bytes; at += sizeof(quint64)) {
            quint64 word;
            std::memcpy(&word, data + at, sizeof word);
            checksum ^= word;
        }
        times.push_back(milliseconds(scan));
    }
    std::sort(times.begin(), times.end());
    std::printf(
        "  floor, one pass over the folded names (%.1f MB): %.2f ms median [checksum %llx]\n",
        static_cast<double>(bytes) / 1048576.0, times[times.size() / 2],
        static_cast<unsigned long long>(checksum & 0xF));
    std::printf("\n");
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

    std::printf("Targets: open <= 150 ms and peak RSS <= 40 MB at 100,000 rows; keystroke <= 5 ms "
                "at 100,000 rows, <= 50 ms at 1,000,000 rows.\n\n");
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
