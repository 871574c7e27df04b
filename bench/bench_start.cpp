// The start of the real program on a display: the time from starting it to the first catalogue
// rows painted, its peak memory (VmHWM) at that moment and over the whole start (the index is
// still being built at the first paint of a large table: its peak comes later), on generated
// installations of 100,000 and 1,000,000 goods, beside the same figures of a plain Qt Widgets
// window with a 30-row table (the floor). The programs report their first painted rows through
// KVALTOR_REPORT_FIRST_PAINT. Medians of several runs after one unmeasured run (the files in
// the page cache). Needs a display:
//   xvfb-run -a build/bench/bench_start [--runs N] [--rows N] [--program-dir DIR]
// DIR: where Kvaltor (and its modules, when it has them) are taken from; the build's own
// folder unless given. --rows: one size instead of both.
#include "demo/DemoInstallation.h"
#include "platform/Error.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace kv;

namespace {

struct Start
{
    double milliseconds = 0;
    double peakMegabytes = 0;      // VmHWM at the first paint
    double startPeakMegabytes = 0; // VmHWM once the start has settled
    double settledMegabytes = 0;   // VmRSS then
    QStringList libraries;         // the shared libraries mapped at the first paint
};

double statusMegabytes(pid_t pid, const char* field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QRegularExpression line(QStringLiteral("^%1:\\s+(\\d+) kB").arg(QLatin1String(field)),
                                  QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toDouble() / 1024.0 : 0;
}

// The start has settled when neither VmHWM nor VmRSS has moved for 500 ms: the index and
// whatever its completion brings are done. Sampled every 20 ms, for at most 60 s.
void waitUntilSettled(pid_t pid, Start& start)
{
    constexpr int kStepMilliseconds = 20;
    constexpr int kStillSteps = 500 / kStepMilliseconds;
    constexpr double kRssJitterMegabytes = 0.5;
    double hwm = statusMegabytes(pid, "VmHWM");
    double rss = statusMegabytes(pid, "VmRSS");
    int still = 0;
    for (int step = 0; step < 60'000 / kStepMilliseconds && still < kStillSteps; ++step) {
        usleep(kStepMilliseconds * 1000);
        const double nowHwm = statusMegabytes(pid, "VmHWM");
        const double nowRss = statusMegabytes(pid, "VmRSS");
        if (nowHwm == hwm && std::abs(nowRss - rss) < kRssJitterMegabytes) {
            ++still;
        } else {
            still = 0;
            hwm = nowHwm;
            rss = nowRss;
        }
    }
    start.startPeakMegabytes = hwm;
    start.settledMegabytes = statusMegabytes(pid, "VmRSS");
}

QStringList mappedLibraries(pid_t pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    QSet<QString> names;
    if (maps.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : maps.readAll().split('\n')) {
            const qsizetype slash = line.indexOf('/');
            if (slash >= 0 && line.contains(".so"))
                names.insert(QFileInfo(QString::fromLocal8Bit(line.mid(slash))).fileName());
        }
    }
    QStringList sorted(names.begin(), names.end());
    sorted.sort();
    return sorted;
}

// Starts the program, waits for its line and reads its memory before it goes on, then again
// once it has settled; then ends it.
Start startOnce(const QString& program, const QString& folder)
{
    const QByteArray fifo = QFile::encodeName(QDir(folder).filePath(QStringLiteral("first-paint")));
    unlink(fifo.constData());
    if (mkfifo(fifo.constData(), 0600) != 0)
        throw Error(QStringLiteral("mkfifo failed"));
    const int reader = open(fifo.constData(), O_RDONLY | O_NONBLOCK);
    // A writer of our own keeps the pipe from reporting a hang-up before the program opens it.
    const int keepOpen = open(fifo.constData(), O_WRONLY | O_NONBLOCK);

    std::vector<QByteArray> environment;
    for (char** entry = environ; *entry; ++entry)
        if (!QByteArray(*entry).startsWith("KVALTOR_REPORT_FIRST_PAINT="))
            environment.emplace_back(*entry);
    environment.push_back("KVALTOR_REPORT_FIRST_PAINT=" + fifo);
    std::vector<char*> envp;
    for (QByteArray& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    QByteArray path = QFile::encodeName(program);
    char* argv[] = {path.data(), nullptr};

    QElapsedTimer timer;
    timer.start();
    // The programs' own warnings are not the figures.
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, path.constData(), &quiet, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0)
        throw Error(QStringLiteral("could not start %1").arg(program));
    pollfd wait{reader, POLLIN, 0};
    const int ready = poll(&wait, 1, 120'000);
    Start start;
    start.milliseconds = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    start.peakMegabytes = statusMegabytes(pid, "VmHWM");
    start.libraries = mappedLibraries(pid);
    if (ready == 1)
        waitUntilSettled(pid, start);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    close(keepOpen);
    close(reader);
    if (ready != 1)
        throw Error(QStringLiteral("%1 painted no rows within 120 s").arg(program));
    return start;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

struct Figures
{
    double milliseconds;
    double minMilliseconds;
    double maxMilliseconds;
    double peakMegabytes;
    double startPeakMegabytes;
    double settledMegabytes;
    QStringList libraries;
};

Figures measure(const QString& program, const QString& folder, int runs)
{
    startOnce(program, folder); // the files into the page cache
    std::vector<double> times;
    std::vector<double> peaks;
    std::vector<double> startPeaks;
    std::vector<double> settled;
    QStringList libraries;
    for (int run = 0; run < runs; ++run) {
        const Start start = startOnce(program, folder);
        times.push_back(start.milliseconds);
        peaks.push_back(start.peakMegabytes);
        startPeaks.push_back(start.startPeakMegabytes);
        settled.push_back(start.settledMegabytes);
        libraries = start.libraries;
    }
    return {median(times),
            *std::min_element(times.begin(), times.end()),
            *std::max_element(times.begin(), times.end()),
            median(peaks),
            median(startPeaks),
            median(settled),
            libraries};
}

// A portable installation: the program, its Calc module and template beside the demo files.
QString layOutInstallation(const QString& folder, int rows, const QString& programDir)
{
    demo::DemoInstallationOptions options;
    options.rows = rows;
    demo::layOutDemoInstallation(folder, options);
    QDir().mkpath(folder + QStringLiteral("/xls"));
    const QString build = QStringLiteral(KVALTOR_BUILD_DIR);
    QStringList copies{programDir + QStringLiteral("/Kvaltor"),
                       build + QStringLiteral("/xls/template.xls")};
    for (const char* module : {"/libkvaltor_calc.so", "/libkvaltor_keyring.so"})
        if (QFileInfo::exists(programDir + QLatin1String(module)))
            copies << programDir + QLatin1String(module);
    for (const QString& from : copies) {
        const QString to = from.startsWith(build + QStringLiteral("/xls/"))
                               ? folder + QStringLiteral("/xls/template.xls")
                               : folder + QLatin1Char('/') + QFileInfo(from).fileName();
        if (!QFile::copy(from, to))
            throw Error(QStringLiteral("could not copy %1").arg(from));
    }
    return folder + QStringLiteral("/Kvaltor");
}

void printLibraries(const char* what, const QStringList& libraries)
{
    static const QRegularExpression notable(
        QStringLiteral("curl|uno_|secret|xlsxwriter|sodium|jpeg|ssl|crypto|gnutls|ldap|krb5"));
    std::printf("  %s: %lld libraries mapped at first paint; of the noted ones: %s\n", what,
                static_cast<long long>(libraries.size()),
                qPrintable(libraries.filter(notable).join(QStringLiteral(", "))));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    const auto option = [&arguments](const char* name, const QString& otherwise) {
        const qsizetype at = arguments.indexOf(QLatin1String(name));
        return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1) : otherwise;
    };
    const int runs = std::max(1, option("--runs", QStringLiteral("9")).toInt());
    const QString programDir =
        QFileInfo(option("--program-dir", QStringLiteral(KVALTOR_BUILD_DIR))).absoluteFilePath();
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "bench_start needs a display: xvfb-run -a %s\n", argv[0]);
        return 2;
    }
    try {
        QTemporaryDir work;
        const QString floorFolder = work.filePath(QStringLiteral("floor"));
        QDir().mkpath(floorFolder);
        std::printf("Start to first rows painted; peak memory (VmHWM) then and over the whole "
                    "start, and VmRSS once settled; medians of %d runs\n",
                    runs);
        std::printf("| rows | Kvaltor | floor window | ratio | Kvaltor VmHWM at first paint | "
                    "floor | ratio | Kvaltor VmHWM over start | floor | ratio | Kvaltor VmRSS "
                    "settled | floor |\n");
        std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|\n");
        const int onlyRows = option("--rows", QStringLiteral("0")).toInt();
        const std::vector<int> sizes =
            onlyRows > 0 ? std::vector<int>{onlyRows} : std::vector<int>{100'000, 1'000'000};
        for (const int rows : sizes) {
            const QString folder = work.filePath(QStringLiteral("rows-%1").arg(rows));
            const QString program = layOutInstallation(folder, rows, programDir);
            const Figures kvaltor = measure(program, folder, runs);
            const Figures floor = measure(QStringLiteral(KVALTOR_FLOOR_WINDOW), floorFolder, runs);
            std::printf("| %d | %.0f ms (%.0f–%.0f) | %.0f ms (%.0f–%.0f) | %.2f | %.1f MB | %.1f "
                        "MB | %.2f | %.1f MB | %.1f MB | %.2f | %.1f MB | %.1f MB |\n",
                        rows, kvaltor.milliseconds, kvaltor.minMilliseconds,
                        kvaltor.maxMilliseconds, floor.milliseconds, floor.minMilliseconds,
                        floor.maxMilliseconds, kvaltor.milliseconds / floor.milliseconds,
                        kvaltor.peakMegabytes, floor.peakMegabytes,
                        kvaltor.peakMegabytes / floor.peakMegabytes, kvaltor.startPeakMegabytes,
                        floor.startPeakMegabytes,
                        kvaltor.startPeakMegabytes / floor.startPeakMegabytes,
                        kvaltor.settledMegabytes, floor.settledMegabytes);
            printLibraries("Kvaltor", kvaltor.libraries);
            printLibraries("floor", floor.libraries);
            std::fflush(stdout);
        }
    } catch (const Error& error) {
        std::fprintf(stderr, "bench_start: %s\n", qPrintable(error.message()));
        return 1;
    }
    return 0;
}
