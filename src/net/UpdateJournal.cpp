/*
 * Records a group of file renames as text in the folder being updated, and replays that text after
 * an interruption. The folder itself carries the state between runs; nothing is kept in memory. An
 * installer writes the journal, performs the renames, then removes it; recovery finishes the
 * renames in the same order before it sweeps up stray temporaries. Reading is strict: a pair
 * counts only if it fits updateTargets(), so recovery needs the table name the update was made
 * for.
 */
#include "net/UpdateJournal.h"

#include "config/Configuration.h"
#include "platform/AtomicFile.h"
#include "platform/Error.h"
#include "platform/TextCodec.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <optional>

namespace kv {
namespace {

// Four short lines; a larger file is not one of ours.
constexpr qint64 kMaxJournalBytes = 4096;
const QLatin1Char kSeparator('\t');

QString journalPath(const QString& folder)
{
    return QDir(folder).filePath(QLatin1String(kUpdateJournalFile));
}

// A bare name: no folder part, nothing that climbs out of the folder.
bool isBareName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           !name.contains(QChar(0));
}

// The temporary name QTemporaryFile makes from "<target>.XXXXXX.part".
bool isTemporaryOf(const QString& temporary, const QString& target)
{
    const QStringView suffix = QStringView(temporary).mid(target.size());
    // The 12 characters are a dot, six fill characters and ".part": "news.spr" has 8, so its
    // temporary name has 20. The exact length rules out extra text between the fill and the
    // ending.
    return temporary.size() == target.size() + 12 && temporary.startsWith(target) &&
           suffix.startsWith(QLatin1Char('.')) && isTemporaryFill(suffix.mid(1, 6)) &&
           suffix.endsWith(QLatin1String(".part"));
}

// The renames of a journal that names only the update's own files, each target once; none
// for anything else.
std::optional<QList<UpdateRename>> parseJournal(const QByteArray& bytes, const QStringList& targets)
{
    if (bytes.size() > kMaxJournalBytes)
        return std::nullopt;
    const QStringList lines = splitLines(decodeText(bytes));
    // Fewer lines than targets are accepted, since an update need not replace every file.
    if (lines.isEmpty() || lines.size() > targets.size())
        return std::nullopt;
    QList<UpdateRename> renames;
    QSet<QString> seen;
    for (const QString& line : lines) {
        const QStringList fields = line.split(kSeparator);
        if (fields.size() != 2)
            return std::nullopt;
        const UpdateRename rename{fields.at(0), fields.at(1)};
        // One bad line rejects the whole journal, so a partly understood list is never replayed.
        if (!targets.contains(rename.target) || seen.contains(rename.target) ||
            !isTemporaryOf(rename.temporary, rename.target))
            return std::nullopt;
        seen.insert(rename.target);
        renames.append(rename);
    }
    return renames;
}

} // namespace

QStringList updateTargets(const QString& tableName)
{
    QStringList targets{QStringLiteral("news.spr"), QString::fromLatin1(kStampFile)};
    // A table name that is not a bare name has no files of an update that may be touched.
    if (isBareName(tableName + QStringLiteral(".dbf")))
        targets =
            QStringList{tableName + QStringLiteral(".dbf"), tableName + QStringLiteral(".arc")} +
            targets;
    // For "price" the order is price.dbf, price.arc, news.spr, then the stamp; with a name that
    // fails the check only the last two remain.
    return targets;
}

void writeUpdateJournal(const QString& folder, const QList<UpdateRename>& renames,
                        const QString& reportedAs)
{
    QStringList lines;
    for (const UpdateRename& rename : renames)
        lines.append(rename.temporary + kSeparator + rename.target);
    writeFileAtomically(journalPath(folder), joinLinesCp1251(lines), reportedAs);
}

void removeUpdateJournal(const QString& folder)
{
    removeFileDurably(journalPath(folder));
}

void completeInterruptedUpdate(const QString& folder, const QString& tableName)
{
    const QDir dir(folder);
    const QStringList targets = updateTargets(tableName);
    const QString journal = journalPath(folder);
    const QFileInfo journalInfo(journal);
    // exists() follows links and is false for a dangling one, so isSymLink() is asked too. A link
    // is never read, only removed.
    if (journalInfo.exists() || journalInfo.isSymLink()) {
        std::optional<QList<UpdateRename>> renames;
        if (journalInfo.isFile() && !journalInfo.isSymLink())
            renames = parseJournal(readFileBytes(journal, kMaxJournalBytes + 1), targets);
        if (renames) {
            for (const UpdateRename& rename : *renames) {
                const QFileInfo temporary(dir.filePath(rename.temporary));
                // A missing temporary means its rename was done before the interruption, so
                // replaying the journal twice does no harm.
                if (!temporary.isFile() || temporary.isSymLink())
                    continue;
                try {
                    replaceFileDurably(temporary.filePath(), dir.filePath(rename.target));
                } catch (const Error& error) {
                    // Leaving here skips the journal's removal and the sweep below, so the
                    // remaining temporaries survive for the next attempt.
                    throw Error(QStringLiteral("Не удалось завершить прерванную установку "
                                               "прайс-листа: %1")
                                    .arg(error.message()));
                }
            }
        }
        // This must come after the renames: without the journal, the sweep below would delete
        // temporaries still waiting to be installed.
        removeFileDurably(journal);
    }

    // What is left is of updates that never reached their journal.
    for (const QString& name :
         dir.entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden | QDir::System)) {
        for (const QString& target : targets) {
            // The "*.part" pattern also matches unrelated files, so only names built from a target
            // are deleted.
            if (isTemporaryOf(name, target)) {
                QFile::remove(dir.filePath(name));
                break;
            }
        }
    }
    // A journal killed while it was written.
    for (const QString& name :
         dir.entryList({QStringLiteral("update.jrn.tmp-*")}, QDir::Files | QDir::Hidden)) {
        if (isTemporaryNameOf(name, QStringLiteral("update.jrn")))
            QFile::remove(dir.filePath(name));
    }
}

} // namespace kv
