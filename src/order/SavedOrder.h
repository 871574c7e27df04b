#pragma once

#include "order/TextGrid.h"

#include <QString>

namespace kv {

// The saved order beside the program: DataDir + "temp.zak".
inline constexpr auto kSavedOrderFile = "temp.zak";

// Text grid file: the column count, the row count, then every cell column by column, one
// line each (Windows-1251, CR LF). The file is replaced atomically; throws Error on failure.
void saveGridToFile(const TextGrid& grid, const QString& path);

// Reads that layout into the grid, counts first. Missing lines at the end read as 0 (counts)
// or empty cells; a row count below 1 counts as 1. Throws Error when the file cannot be read
// or a count is not a whole number, and leaves the grid unchanged then.
void loadGridFromFile(TextGrid& grid, const QString& path);

// The saved order: a grid file that must have the order's six columns. Throws Error on a
// damaged file.
TextGrid loadSavedOrder(const QString& path);

// Saves the order: the total as key.sir [Works] SumCol, then the grid as temp.zak, each
// replaced atomically. When the total cannot be written, temp.zak is left as it was; either
// failure throws Error, and the next save writes both again.
void saveOrder(const QString& dataDir, const TextGrid& grid, const QString& total);

// Moves a saved order that cannot be loaded out of the way, so that the next save does not
// overwrite it: temp.zak becomes temp.zak.damaged-<date>-<time>. Returns the new path; throws
// Error when the file cannot be moved.
QString setDamagedFileAside(const QString& path);

} // namespace kv
