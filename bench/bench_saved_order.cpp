// Saved order: the time of one saveOrder (the journal, then key.sir and temp.zak) and the
// flushes to disk it asks for, beside the floor, one atomic replace of temp.zak alone with its
// two flushes (the file and its folder), and the time of one restore (loadSavedOrder), for
// orders of 10, 1,000 and 10,000 lines, median of several runs. The folder is beside this
// program, on the disk the program itself would save to; the save is timed on /dev/shm too,
// where a flush costs nothing, and the save of 1,000 lines is taken apart so that one sees
// where its time goes. The flushes are counted here, in this program, which stands in for the
// C library's fsync, fdatasync and syncfs and passes each call on to the system.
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

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <linux/magic.h>
#include <optional>
#include <sys/vfs.h>
#include <vector>

namespace {
int flushCalls = 0;
}

// The library is linked in statically, so its calls come here.
extern "C" int fsync(int fd) noexcept
{
    ++flushCalls;
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

extern "C" int fdatasync(int fd) noexcept
{
    ++flushCalls;
    return static_cast<int>(::syscall(SYS_fdatasync, fd));
}

extern "C" int syncfs(int fd) noexcept
{
    ++flushCalls;
    return static_cast<int>(::syscall(SYS_syncfs, fd));
}

using namespace kv;

namespace {

constexpr int kRuns = 21;
constexpr double kTarget1000Ms = 1.5;
constexpr int kTargetFlushes = 3;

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
    std::printf("floor: one atomic replace of temp.zak alone, 2 flushes\n");
    std::printf("%8s %9s %8s %9s %7s %12s %11s %9s\n", "lines", "save ms", "flushes", "floor ms",
                "ratio", "save shm ms", "restore ms", "temp.zak");
    for (const int lines : {10, 1000, 10000}) {
        const TextGrid order = orderOf(lines);
        const QString total = QStringLiteral("12345,50");
        const QString path = diskDir + QLatin1String(kSavedOrderFile);
        flushCalls = 0;
        saveOrder(diskDir, order, total);
        const int flushes = flushCalls;
        const double save = medianMs([&] { saveOrder(diskDir, order, total); });
        const QByteArray bytes = readFileBytes(path);
        const double floor = medianMs([&] { writeFileAtomically(path, bytes); });
        const double restore = medianMs([&] {
            if (loadSavedOrder(path).rowCount() != lines + 1)
                std::fprintf(stderr, "restore lost lines\n");
        });
        std::printf("%8d %9.2f %8d %9.2f %6.2fx", lines, save, flushes, floor, save / floor);
        if (shm)
            std::printf(" %12.2f", medianMs([&] { saveOrder(shmDir, order, total); }));
        else
            std::printf(" %12s", "-");
        std::printf(" %11.2f %6lld kB\n", restore,
                    static_cast<long long>(QFileInfo(path).size() / 1024));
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
    row("temp.zak: atomic write of ready bytes (the floor)", [&](const QString& dir) {
        writeFileAtomically(dir + QLatin1String(kSavedOrderFile), bytes);
    });
    row("whole saveOrder", [&](const QString& dir) { saveOrder(dir, order, total); });
    flushCalls = 0;
    saveOrder(diskDir, order, total);
    const int flushes = flushCalls;
    const double whole = medianMs([&] { saveOrder(diskDir, order, total); });
    const bool met = whole <= kTarget1000Ms && flushes <= kTargetFlushes;
    std::printf("\nTarget: one save of 1,000 lines with at most %d flushes in at most %.1f ms: "
                "%d flushes, %.2f ms, %s\n",
                kTargetFlushes, kTarget1000Ms, flushes, whole, met ? "met" : "NOT met");
    return 0;
}
