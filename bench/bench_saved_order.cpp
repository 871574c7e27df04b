// Saved order: the time of one saveOrder (key.sir total, then temp.zak, both replaced atomically
// with fsync) and of one restore (loadSavedOrder) for orders of 10, 1,000 and 10,000 lines,
// median of several runs. The folder is beside this program, on the disk the program itself
// would save to; the save is timed on /dev/shm too, where fsync costs nothing, and the save of
// 1,000 lines is taken apart so that one sees where its time goes.
//
//   bench_saved_order [folder]     the folder for the disk figures (default: beside the program)
#include "config/Configuration.h"
#include "config/IniFile.h"
#include "order/OrderGrid.h"
#include "order/SavedOrder.h"
#include "platform/AtomicFile.h"
#include "platform/TextCodec.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <linux/magic.h>
#include <optional>
#include <sys/vfs.h>
#include <vector>

using namespace kv;

namespace {

constexpr int kRuns = 21;
constexpr int kTarget1000Ms = 5;

// An order line as a user builds it: a code, a long name, unit, quantity, price, sum.
TextGrid orderOf(int lines)
{
    TextGrid grid = emptyOrderGrid();
    for (int line = 1; line <= lines; ++line)
        grid.appendRow({QString::number(4600000000000LL + line),
                        QStringLiteral("Бумага для офисной техники «Снегурочка» А4, 80 г/м², "
                                       "500 листов, №%1")
                            .arg(line),
                        QStringLiteral("пач"), QString::number(line % 12 + 1),
                        QStringLiteral("%1,50").arg(150 + line % 300),
                        QStringLiteral("%1,00").arg((150 + line % 300) * (line % 12 + 1))});
    return grid;
}

// key.sir as an installation has it.
void writeProfile(const QString& dataDir)
{
    const QString file = dataDir + QLatin1String(kProfileFile);
    const QString options = QStringLiteral("Options");
    ini::writeValue(file, options, QStringLiteral("Org"), QStringLiteral("ООО «Ромашка»"));
    ini::writeValue(file, options, QStringLiteral("Col"), QStringLiteral("Price03"));
    ini::writeValue(file, options, QStringLiteral("Region"), QStringLiteral("Самара"));
    ini::writeValue(file, options, QStringLiteral("Flag"), QStringLiteral("0"));
    ini::writeValue(file, options, QStringLiteral("email"),
                    QStringLiteral("zakaz@romashka.example"));
    writeSavedTotal(dataDir, QStringLiteral("0"));
}

double medianMs(const std::function<void()>& body)
{
    std::vector<double> times;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer timer;
        timer.start();
        body();
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

bool onTmpfs(const QString& folder)
{
    struct statfs info
    {
    };
    return ::statfs(QFile::encodeName(folder).constData(), &info) == 0 &&
           info.f_type == TMPFS_MAGIC;
}

// The lines saveGridToFile builds, for timing the encoding on its own.
QStringList linesOf(const TextGrid& grid)
{
    QStringList lines{QString::number(grid.columnCount()), QString::number(grid.rowCount())};
    for (int column = 0; column < grid.columnCount(); ++column) {
        for (int row = 0; row < grid.rowCount(); ++row)
            lines.append(grid.cell(column, row));
    }
    return lines;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString base =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QCoreApplication::applicationDirPath();
    QTemporaryDir disk(base + QStringLiteral("/bench-saved-order-XXXXXX"));
    if (!disk.isValid()) {
        std::fprintf(stderr, "cannot create a folder in %s\n", qPrintable(base));
        return 1;
    }
    std::optional<QTemporaryDir> shm;
    if (QFileInfo(QStringLiteral("/dev/shm")).isDir()) {
        shm.emplace(QStringLiteral("/dev/shm/bench-saved-order-XXXXXX"));
        if (!shm->isValid())
            shm.reset();
    }
    const QString diskDir = disk.path() + QLatin1Char('/');
    const QString shmDir = shm ? shm->path() + QLatin1Char('/') : QString();
    writeProfile(diskDir);
    if (shm)
        writeProfile(shmDir);

    std::printf("Saved order, median of %d runs, folder %s%s\n", kRuns, qPrintable(disk.path()),
                onTmpfs(disk.path()) ? " (tmpfs! the disk figures do not include fsync)" : "");
#ifndef NDEBUG
    std::printf("Debug build: the encoding is several times slower than in the program as "
                "shipped; build with -DCMAKE_BUILD_TYPE=Release for the real figures.\n");
#endif
    std::printf("%8s %12s %12s %14s %10s\n", "lines", "save ms", "restore ms", "save shm ms",
                "temp.zak");
    for (const int lines : {10, 1000, 10000}) {
        const TextGrid order = orderOf(lines);
        const QString total = QStringLiteral("12345,50");
        const double save = medianMs([&] { saveOrder(diskDir, order, total); });
        const QString path = diskDir + QLatin1String(kSavedOrderFile);
        const double restore = medianMs([&] {
            if (loadSavedOrder(path).rowCount() != lines + 1)
                std::fprintf(stderr, "restore lost lines\n");
        });
        std::printf("%8d %12.2f %12.2f", lines, save, restore);
        if (shm)
            std::printf(" %14.2f", medianMs([&] { saveOrder(shmDir, order, total); }));
        else
            std::printf(" %14s", "-");
        std::printf(" %8lld kB\n", static_cast<long long>(QFileInfo(path).size() / 1024));
    }

    // Where the 1,000-line save goes.
    const TextGrid order = orderOf(1000);
    const QString total = QStringLiteral("12345,50");
    const QStringList lines = linesOf(order);
    const QByteArray bytes = joinLinesCp1251(lines);
    std::printf("\n1,000 lines taken apart (ms)%26s\n", shm ? "disk      shm" : "disk");
    const auto row = [&](const char* what, const std::function<void(const QString&)>& body) {
        std::printf("  %-50s %7.2f", what, medianMs([&] { body(diskDir); }));
        if (shm)
            std::printf(" %9.2f", medianMs([&] { body(shmDir); }));
        std::printf("\n");
    };
    row("cells to lines", [&](const QString&) { (void)linesOf(order); });
    row("lines to Windows-1251 bytes", [&](const QString&) { (void)joinLinesCp1251(lines); });
    row("key.sir: SumCol rewrite (read, edit, atomic write)",
        [&](const QString& dir) { writeSavedTotal(dir, total); });
    row("temp.zak: saveGridToFile",
        [&](const QString& dir) { saveGridToFile(order, dir + QLatin1String(kSavedOrderFile)); });
    row("temp.zak: atomic write of ready bytes", [&](const QString& dir) {
        writeFileAtomically(dir + QLatin1String(kSavedOrderFile), bytes);
    });
    row("whole saveOrder", [&](const QString& dir) { saveOrder(dir, order, total); });
    const double whole = medianMs([&] { saveOrder(diskDir, order, total); });
    std::printf("\nTarget: one save of 1,000 lines in at most %d ms: %.2f ms, %s\n", kTarget1000Ms,
                whole, whole <= kTarget1000Ms ? "met" : "NOT met");
    return 0;
}
