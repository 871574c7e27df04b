// The saved order (temp.zak) on arbitrary bytes: it loads or is refused with a kv::Error,
// never crashes or allocates without bound. A grid that loads saves and loads again to the
// same file: what the program writes it reads back as it wrote it.
#include "FuzzFile.h"

#include "order/OrderGrid.h"
#include "order/SavedOrder.h"
#include "order/TextGrid.h"
#include "platform/Error.h"
#include "platform/TextCodec.h"

#include <cstdlib>

namespace {

bool load(kv::TextGrid& grid, const QString& path)
{
    try {
        kv::loadGridFromFile(grid, path);
        return true;
    } catch (const kv::Error& error) {
        if (!error.message().startsWith(QStringLiteral("Файл ")))
            std::abort();
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = kv::fuzz::writeInput(QString::fromLatin1(kv::kSavedOrderFile), data, size);
    try {
        const kv::TextGrid order = kv::loadSavedOrder(path);
        if (order.columnCount() != kv::kOrderColumnCount || order.rowCount() < 1)
            std::abort();
    } catch (const kv::Error& error) {
        if (error.message().isEmpty())
            std::abort();
    }

    kv::TextGrid grid(2, 2);
    grid.setCell(0, 0, QStringLiteral("до"));
    const kv::TextGrid untouched = grid;
    if (!load(grid, path)) {
        if (grid != untouched) // a refused file leaves the grid as it was
            std::abort();
        return 0;
    }
    if (grid.columnCount() < 0 || grid.rowCount() < 1)
        std::abort();
    // Writing a grid of a million cells twice would take most of the run.
    if (qint64(grid.columnCount()) * grid.rowCount() > 10'000)
        return 0;

    const QString again = kv::fuzz::scratchDir().filePath(QStringLiteral("again.zak"));
    kv::saveGridToFile(grid, again);
    const QByteArray saved = kv::readFileBytes(again);
    kv::TextGrid reloaded;
    if (!load(reloaded, again))
        std::abort();
    kv::saveGridToFile(reloaded, again);
    if (kv::readFileBytes(again) != saved)
        std::abort();
    // Cells hold no line breaks, so only characters that Windows-1251 lacks can change.
    if (reloaded.columnCount() != grid.columnCount() || reloaded.rowCount() != grid.rowCount())
        std::abort();
    return 0;
}
