// The saved order (temp.zak) on arbitrary bytes: it loads or is refused with a kv::Error,
// never crashes or allocates without bound. A grid that loads saves and loads again to the
// same file: what the program writes it reads back as it wrote it. The same bytes taken as
// arbitrary cell texts (line breaks, controls, separators, lone surrogates among them) are
// saved and loaded: every cell comes back in its place.
#include "FuzzFile.h"

#include "order/OrderGrid.h"
#include "order/SavedOrder.h"
#include "order/TextGrid.h"
#include "platform/Error.h"
#include "platform/TextCodec.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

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

// The input as UTF-16 code units; each cell is as long as the unit before it says (0 to 15).
kv::TextGrid cellsOf(const uint8_t* data, size_t size)
{
    std::u16string units(size / 2, u'\0');
    std::memcpy(units.data(), data, units.size() * sizeof(char16_t));
    kv::TextGrid grid = kv::emptyOrderGrid();
    size_t at = 0;
    while (at < units.size() && grid.rowCount() < 200) {
        QStringList line;
        for (int column = 0; column < kv::kOrderColumnCount; ++column) {
            const size_t length = at < units.size() ? units[at++] % 16 : 0;
            line << QString::fromStdU16String(units.substr(std::min(at, units.size()), length));
            at += length;
        }
        grid.appendRow(line);
    }
    return grid;
}

// Every cell as the grid took it in, as Windows-1251 holds it (what it lacks becomes '?').
void cellsComeBack(const uint8_t* data, size_t size)
{
    const kv::TextGrid cells = cellsOf(data, size);
    const QString path = kv::fuzz::scratchDir().filePath(QStringLiteral("cells.zak"));
    kv::saveGridToFile(cells, path);
    const kv::TextGrid loaded = kv::loadSavedOrder(path);
    if (loaded.columnCount() != cells.columnCount() || loaded.rowCount() != cells.rowCount())
        std::abort();
    for (int column = 0; column < cells.columnCount(); ++column) {
        for (int row = 0; row < cells.rowCount(); ++row) {
            if (loaded.cell(column, row) != kv::decodeText(kv::encodeText(cells.cell(column, row))))
                std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    cellsComeBack(data, size);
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
