// The crash and full-disk drills' view of a data folder with a saved order.
//
//   order_check check <data folder with trailing '/'>
//       Starts as the program does (completeInterruptedSave), then checks that temp.zak holds a
//       complete generated order (tests/support/SavedOrderFixture.h), that SumCol is its total
//       and that nothing else was left. Prints "ok lines=<n> journal=<0|1> paired=<0|1>"
//       (journal: a save had to be completed; paired: SumCol already matched before that) or
//       the fault, and exits with 1 then.
//   order_check save <data folder> <lines>
//       Saves the generated order of that size once. Prints the error and exits with 1 when
//       the save fails.
#include "config/Configuration.h"
#include "order/SavedOrder.h"
#include "platform/Error.h"
#include "support/SavedOrderFixture.h"

#include <QFile>
#include <QString>

#include <cstdio>

namespace {

int check(const QString& dataDir)
{
    const bool journal = QFile::exists(dataDir + QLatin1String(kv::kSavedOrderJournal));
    bool paired = false;
    try {
        const kv::TextGrid before =
            kv::loadSavedOrder(dataDir + QLatin1String(kv::kSavedOrderFile));
        paired = kv::readSavedTotal(dataDir) == kv::test::generatedTotal(before.rowCount() - 1);
    } catch (const kv::Error& error) {
        std::printf("FAULT before start-up: %s\n", error.message().toUtf8().constData());
        return 1;
    }
    try {
        kv::completeInterruptedSave(dataDir);
    } catch (const kv::Error& error) {
        std::printf("FAULT at start-up: %s\n", error.message().toUtf8().constData());
        return 1;
    }
    int lines = 0;
    const QString problem = kv::test::problemWithSavedOrder(dataDir, &lines);
    if (!problem.isEmpty()) {
        std::printf("FAULT: %s\n", problem.toUtf8().constData());
        return 1;
    }
    std::printf("ok lines=%d journal=%d paired=%d\n", lines, int(journal), int(paired));
    return 0;
}

int save(const QString& dataDir, int lines)
{
    try {
        kv::saveOrder(dataDir, kv::test::generatedOrder(lines), kv::test::generatedTotal(lines));
    } catch (const kv::Error& error) {
        std::printf("%s\n", error.message().toUtf8().constData());
        return 1;
    }
    std::printf("saved %d lines\n", lines);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (argc == 3 && mode == QLatin1String("check"))
        return check(QString::fromLocal8Bit(argv[2]));
    bool ok = false;
    const int lines = argc == 4 ? QString::fromLocal8Bit(argv[3]).toInt(&ok) : 0;
    if (mode == QLatin1String("save") && ok && lines >= 0 && lines <= kv::test::kMaxGeneratedLines)
        return save(QString::fromLocal8Bit(argv[2]), lines);
    std::fprintf(stderr, "usage: order_check check <folder> | save <folder> <lines>\n");
    return 2;
}
