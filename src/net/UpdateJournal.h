#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace kv {

// The journal of a price-list update being installed, in the price list's folder. Installing
// renames four downloaded files over their targets; no rename replaces four files at once, so
// the pairs are written here first and a crash between the renames is rolled forward by
// completeInterruptedUpdate().
inline constexpr auto kUpdateJournalFile = "update.jrn";

// One rename of the journal: bare file names inside the folder.
struct UpdateRename
{
    QString temporary; // <target>.XXXXXX.part
    QString target;
};

// The files an update of that table replaces, in the order they are installed: the table,
// its archive, the news, the stamp last.
QStringList updateTargets(const QString& tableName);

// Writes the journal atomically and durably. Throws Error naming reportedAs, the file the
// user knows (the table), rather than the journal.
void writeUpdateJournal(const QString& folder, const QList<UpdateRename>& renames,
                        const QString& reportedAs);

// Removes the journal once every rename is done.
void removeUpdateJournal(const QString& folder);

// Completes an update that was cut short while installing: every rename of the journal
// whose temporary file is still there is done, then the journal goes; then the temporary
// files that updates left behind (<target>.XXXXXX.part of the four targets) are removed.
// Runs at start-up before the price table is opened, and before every update. A journal that
// is damaged or names anything but the update's own files inside the folder is removed
// unread: nothing is renamed then. Throws Error when a rename is refused; the journal stays.
void completeInterruptedUpdate(const QString& folder, const QString& tableName);

} // namespace kv
