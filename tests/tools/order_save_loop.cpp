// Saves generated orders of changing size into a data folder, one after another, until it is
// killed. The crash test of the saved order kills it at random moments and then reads what
// the folder holds.
//
//   order_save_loop <data folder with trailing '/'> <size of the first order, 1 to 3000>
//
// Prints "saved" once the first order is on disk; exits with 1 and the message when a save
// fails.
#include "order/SavedOrder.h"
#include "platform/AtomicFile.h"
#include "platform/Error.h"
#include "support/SavedOrderFixture.h"

#include <QString>

#include <cstdio>

int main(int argc, char** argv)
{
    kv::ignoreFileSizeLimitSignal();
    if (argc != 3) {
        std::fprintf(stderr, "usage: order_save_loop <data folder> <first size>\n");
        return 2;
    }
    const QString dataDir = QString::fromLocal8Bit(argv[1]);
    bool ok = false;
    int lines = QString::fromLocal8Bit(argv[2]).toInt(&ok);
    if (!ok || lines < 1 || lines > kv::test::kMaxGeneratedLines) {
        std::fprintf(stderr, "order_save_loop: bad first size %s\n", argv[2]);
        return 2;
    }
    try {
        for (bool first = true;; first = false) {
            kv::saveOrder(dataDir, kv::test::generatedOrder(lines),
                          kv::test::generatedTotal(lines));
            if (first) {
                std::puts("saved");
                std::fflush(stdout);
            }
            lines = kv::test::nextGeneratedSize(lines);
        }
    } catch (const kv::Error& error) {
        std::fprintf(stderr, "%s\n", error.message().toLocal8Bit().constData());
        return 1;
    }
}
