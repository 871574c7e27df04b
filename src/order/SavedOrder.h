#pragma once

#include "order/TextGrid.h"

#include <QString>

namespace kv {

// The saved order beside the program: DataDir + "temp.zak".
inline constexpr auto kSavedOrderFile = "temp.zak";
QString savedOrderPath(const QString& dataDir);

// Text grid file: the column count, the row count, then every cell column by column, one
// line each (Windows-1251, CR LF). The file is replaced atomically; throws Error on failure.
void saveGridToFile(const TextGrid& grid, const QString& path);

// Reads that layout into the grid, counts first. Missing lines at the end read as 0 (counts)
// or empty cells; a row count below 1 counts as 1. Throws Error when the file cannot be read,
// a count is not a whole number, or the file is larger than any order (over a million cells,
// over 128 MB), and leaves the grid unchanged then.
void loadGridFromFile(TextGrid& grid, const QString& path);

// The saved order: a grid file that must have the order's six columns. Throws Error on a
// damaged file.
TextGrid loadSavedOrder(const QString& path);

// The journal of a save in progress: the new temp.zak with the new total as its last line,
// "SumCol=<total>".
inline constexpr auto kSavedOrderJournal = "temp.zak.jrn";

// Saves the order: the total as key.sir [Works] SumCol and the grid as temp.zak. No rename
// replaces two files at once, so both go first into the journal, flushed to disk with its name:
// that is the save's one commit point. Then both files are replaced and flushed together
// (three flushes in all), and the journal is removed. A save killed after the journal is
// completed by completeInterruptedSave(), one killed before it leaves the old pair. When
// either file cannot be written, both are left as they were; a failure after that leaves the
// journal for the next start. Either throws Error, and the next save writes both again.
void saveOrder(const QString& dataDir, const TextGrid& grid, const QString& total);

// Completes a save that was cut short (see saveOrder), so that temp.zak and SumCol are one
// pair again, and removes what killed saves left behind (their *.tmp-XXXXXX files). Runs at
// start-up before the saved order is read. A journal that does not hold a whole order and its
// total is set aside as in setDamagedFileAside; throws Error then, or when the pair cannot be
// written (the journal stays for the next start).
void completeInterruptedSave(const QString& dataDir);

// Moves a saved order that cannot be loaded out of the way, so that the next save does not
// overwrite it: temp.zak becomes temp.zak.damaged-<date>-<time>. Returns the new path; throws
// Error when the file cannot be moved.
QString setDamagedFileAside(const QString& path);

} // namespace kv
