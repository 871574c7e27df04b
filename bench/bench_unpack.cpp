// Unpacking the price archive: time and peak memory growth of UnpackArchive, beside the floor,
// the least any streaming unpack does: read the archive, inflate and write the table in 256 KB
// steps, with no checks; then the time to open the result as a table. Demo price lists of
// 100,000 and 1,000,000 rows, packed with zlib at level 9. Each case runs in a fresh process, so
// that its peak memory (VmHWM) is its own. Times: the median of several runs, the cases by turns,
// and beside them the best runs.
//
//   bench_unpack        writes the tables and measures, running itself for each measurement:
//   bench_unpack --times <archive> <table> <table size>
//   bench_unpack --memory unpack|floor <archive> <table> <table size>
#include "catalogue/DbfTable.h"
#include "demo/DemoPriceList.h"
#include "net/UnpackArchive.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>
#include <zlib.h>

using namespace kv;

namespace {

constexpr int kRuns = 9;
constexpr double kTargetRatio = 1.1;
constexpr qsizetype kFloorStep = 256 * 1024;

// A line of /proc/self/status in kilobytes, e.g. "VmHWM:".
long statusKilobytes(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

double milliseconds(const QElapsedTimer& timer)
{
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// The floor: read, inflate and write in 256 KB steps, nothing else.
void streamingInflate(const QString& archivePath, const QString& tablePath, qint64 tableSize)
{
    QFile archive(archivePath);
    QFile out(tablePath);
    if (!archive.open(QIODevice::ReadOnly | QIODevice::Unbuffered) ||
        !out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        qFatal("cannot open the files");
    std::vector<char> input(kFloorStep);
    std::vector<char> output(kFloorStep);
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        qFatal("inflateInit failed");
    int result = Z_OK;
    while (result == Z_OK) {
        if (stream.avail_in == 0) {
            stream.avail_in = static_cast<uInt>(archive.read(input.data(), kFloorStep));
            stream.next_in = reinterpret_cast<Bytef*>(input.data());
        }
        stream.next_out = reinterpret_cast<Bytef*>(output.data());
        stream.avail_out = static_cast<uInt>(kFloorStep);
        result = inflate(&stream, Z_NO_FLUSH);
        const qint64 produced = kFloorStep - qint64(stream.avail_out);
        if (out.write(output.data(), produced) != produced)
            qFatal("cannot write the table");
    }
    inflateEnd(&stream);
    if (result != Z_STREAM_END || qint64(stream.total_out) != tableSize)
        qFatal("streaming inflate failed");
}

// zlib alone, from memory into memory: the same archive in steps of the given size.
double inflateInMemory(const QByteArray& packed, QByteArray& table, qsizetype step)
{
    QElapsedTimer timer;
    timer.start();
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        qFatal("inflateInit failed");
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.constData()));
    stream.avail_in = static_cast<uInt>(packed.size());
    auto* out = reinterpret_cast<Bytef*>(table.data());
    int result = Z_OK;
    while (result == Z_OK) {
        stream.next_out = out + stream.total_out;
        stream.avail_out =
            static_cast<uInt>(std::min<qint64>(step, table.size() + 1 - qint64(stream.total_out)));
        result = inflate(&stream, Z_NO_FLUSH);
    }
    inflateEnd(&stream);
    if (result != Z_STREAM_END)
        qFatal("inflate in memory failed");
    return milliseconds(timer);
}

// Runs both cases by turns in this one process, so that a busy machine slows both alike.
int measureTimes(const QString& archive, const QString& table, qint64 tableSize)
{
    std::vector<double> unpackTimes;
    std::vector<double> openTimes;
    std::vector<double> floorTimes;
    std::vector<double> smallStepTimes;
    std::vector<double> stepTimes;
    int records = 0;
    QFile archiveFile(archive);
    if (!archiveFile.open(QIODevice::ReadOnly))
        qFatal("cannot read the archive");
    const QByteArray packed = archiveFile.readAll();
    QByteArray inflated(tableSize + 1, Qt::Uninitialized);
    for (int run = 0; run < kRuns; ++run) {
        smallStepTimes.push_back(inflateInMemory(packed, inflated, 1024));
        stepTimes.push_back(inflateInMemory(packed, inflated, kFloorStep));
        QElapsedTimer timer;
        timer.start();
        UnpackArchive(archive, table);
        unpackTimes.push_back(milliseconds(timer));
        timer.restart();
        {
            const DbfTable opened(table);
            records = opened.recordCount();
        }
        openTimes.push_back(milliseconds(timer));
        timer.restart();
        streamingInflate(archive, table, tableSize);
        floorTimes.push_back(milliseconds(timer));
    }
    for (auto* times : {&unpackTimes, &openTimes, &floorTimes, &smallStepTimes, &stepTimes})
        std::sort(times->begin(), times->end());
    // The best run: on a machine busy with other work it is the one least disturbed.
    std::printf("%.3f %.3f %.3f %d %.3f %.3f %.3f %.3f\n", unpackTimes.front(), openTimes.front(),
                floorTimes.front(), records, unpackTimes[kRuns / 2], floorTimes[kRuns / 2],
                smallStepTimes.front(), stepTimes.front());
    return 0;
}

// Peak memory growth of one case, alone in its process.
int measureMemory(const QString& mode, const QString& archive, const QString& table,
                  qint64 tableSize)
{
    const long before = statusKilobytes("VmHWM:");
    if (mode == QStringLiteral("floor")) {
        streamingInflate(archive, table, tableSize);
    } else {
        UnpackArchive(archive, table);
        const DbfTable opened(table);
        if (opened.recordCount() < 0)
            return 1;
    }
    std::printf("%ld\n", statusKilobytes("VmHWM:") - before);
    return QFileInfo(table).size() == tableSize ? 0 : 1;
}

QByteArray runChild(const QString& program, const QStringList& arguments)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(program, arguments);
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit ||
        child.exitCode() != 0)
        qFatal("measuring failed: %s", qPrintable(arguments.join(QLatin1Char(' '))));
    return child.readAllStandardOutput().trimmed();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    const QStringList arguments = application.arguments();
    if (arguments.size() == 5 && arguments.at(1) == QStringLiteral("--times"))
        return measureTimes(arguments.at(2), arguments.at(3), arguments.at(4).toLongLong());
    if (arguments.size() == 6 && arguments.at(1) == QStringLiteral("--memory"))
        return measureMemory(arguments.at(2), arguments.at(3), arguments.at(4),
                             arguments.at(5).toLongLong());

    std::printf("Target: UnpackArchive within %.1fx the floor; peak memory growth the same at "
                "both sizes.\n\n",
                kTargetRatio);
    std::fflush(stdout);
    QTemporaryDir folder;
    const QDir dir(folder.path());
    for (const int rows : {100'000, 1'000'000}) {
        const QString table = dir.filePath(QStringLiteral("price%1.dbf").arg(rows));
        const QString archive = dir.filePath(QStringLiteral("price%1.arc").arg(rows));
        demo::DemoPriceOptions options;
        options.rows = rows;
        demo::writeDemoPriceList(table, options);
        QByteArray plain;
        {
            QFile file(table);
            if (!file.open(QIODevice::ReadOnly))
                qFatal("cannot read the demo table");
            plain = file.readAll();
        }
        QByteArray packed(static_cast<qsizetype>(compressBound(uLong(plain.size()))),
                          Qt::Uninitialized);
        uLongf packedLength = static_cast<uLongf>(packed.size());
        if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedLength,
                      reinterpret_cast<const Bytef*>(plain.constData()), uLong(plain.size()),
                      9) != Z_OK)
            qFatal("compress2 failed");
        packed.truncate(static_cast<qsizetype>(packedLength));
        {
            QFile file(archive);
            if (!file.open(QIODevice::WriteOnly) || file.write(packed) != packed.size())
                qFatal("cannot write the archive");
        }
        const qint64 tableSize = plain.size();
        plain.clear();
        packed.clear();
        const QString out = dir.filePath(QStringLiteral("unpacked.dbf"));

        const QString program = application.applicationFilePath();
        const QString size = QString::number(tableSize);
        const QList<QByteArray> times =
            runChild(program, {QStringLiteral("--times"), archive, out, size}).split(' ');
        const QByteArray oursMemory = runChild(
            program, {QStringLiteral("--memory"), QStringLiteral("unpack"), archive, out, size});
        const QByteArray floorMemory = runChild(
            program, {QStringLiteral("--memory"), QStringLiteral("floor"), archive, out, size});
        const double unpackMs = times.value(0).toDouble();
        const double openMs = times.value(1).toDouble();
        const double floorMs = times.value(2).toDouble();
        std::printf("%d rows: table %.1f MB, archive %.2f MB, %d records\n", rows,
                    static_cast<double>(tableSize) / 1048576.0,
                    static_cast<double>(QFileInfo(archive).size()) / 1048576.0,
                    times.value(3).toInt());
        std::printf("  UnpackArchive %.1f ms, peak memory growth %s kB; then opening the table "
                    "%.2f ms\n",
                    unpackMs, oursMemory.constData(), openMs);
        std::printf("  floor, streaming inflate in 256 KB steps: %.1f ms, peak memory growth "
                    "%s kB\n",
                    floorMs, floorMemory.constData());
        std::printf("  median of %d: %.1f / %.1f ms, ratio %.2fx (target <= %.1fx); best runs "
                    "%.2fx\n",
                    kRuns, times.value(4).toDouble(), times.value(5).toDouble(),
                    times.value(4).toDouble() / times.value(5).toDouble(), kTargetRatio,
                    unpackMs / floorMs);
        // What the step size itself costs inside zlib, without any file.
        std::printf("  zlib alone in memory: 1024-byte steps %.1f ms, 256 KB steps %.1f ms, "
                    "%.2fx\n\n",
                    times.value(6).toDouble(), times.value(7).toDouble(),
                    times.value(6).toDouble() / times.value(7).toDouble());
        std::fflush(stdout);
    }
    return 0;
}
