#include "order/SavedOrder.h"

#include "config/Configuration.h"
#include "order/OrderGrid.h"
#include "platform/AtomicFile.h"
#include "platform/Error.h"
#include "platform/TextCodec.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <optional>

namespace kv {
namespace {

// A file cannot make the program allocate without bound: more cells than this (an order of
// over 150,000 lines) is damage, and so is a file larger than such an order can be.
constexpr qint64 kMaxCells = 1'000'000;
constexpr qint64 kMaxFileBytes = 128 * 1024 * 1024;
constexpr int kMaxCountLength = 32;

QString damaged(const QString& path, const QString& reason)
{
    return QStringLiteral("Файл %1 повреждён: %2").arg(path, reason);
}

// Reads the grid file line by line, the counts as whole numbers, the cells as whole lines.
class GridFileReader
{
public:
    GridFileReader(QStringList lines, QString path)
        : m_lines(std::move(lines)), m_path(std::move(path))
    {
    }

    // Blanks and line ends before the number are skipped; the number ends at the next blank
    // or control character; the rest of its line is ignored. At the end of the file: 0.
    int readCount()
    {
        while (m_next < m_lines.size()) {
            const QString& line = m_lines.at(m_next++);
            qsizetype start = 0;
            while (start < line.size() && line.at(start) <= QLatin1Char(' '))
                ++start;
            if (start == line.size())
                continue;
            qsizetype end = start;
            while (end < line.size() && end - start < kMaxCountLength &&
                   line.at(end) > QLatin1Char(' '))
                ++end;
            const QString token = line.mid(start, end - start);
            bool ok = false;
            const int count = token.toInt(&ok);
            if (!ok)
                throw Error(
                    damaged(m_path, QStringLiteral("«%1» не является целым числом").arg(token)));
            return count;
        }
        return 0;
    }

    // The next line as it stands; past the end of the file: the empty text.
    QString readCell() { return m_next < m_lines.size() ? m_lines.at(m_next++) : QString(); }

private:
    QStringList m_lines;
    QString m_path;
    qsizetype m_next = 0;
};

const QString kJournalTotal = QStringLiteral("SumCol=");
// A journal holds one order; anything larger is not one of ours.
constexpr qint64 kMaxJournalBytes = 256 * 1024 * 1024;

QStringList gridLines(const TextGrid& grid)
{
    QStringList lines;
    lines.reserve(2 + qsizetype(grid.columnCount()) * grid.rowCount());
    lines.append(QString::number(grid.columnCount()));
    lines.append(QString::number(grid.rowCount()));
    for (int column = 0; column < grid.columnCount(); ++column) {
        for (int row = 0; row < grid.rowCount(); ++row)
            lines.append(grid.cell(column, row));
    }
    return lines;
}

} // namespace

void saveGridToFile(const TextGrid& grid, const QString& path)
{
    writeLinesCp1251(path, gridLines(grid));
}

void loadGridFromFile(TextGrid& grid, const QString& path)
{
    const QByteArray bytes = readFileBytes(path, kMaxFileBytes + 1);
    if (bytes.size() > kMaxFileBytes)
        throw Error(
            damaged(path, QStringLiteral("файл больше %1 МБ").arg(kMaxFileBytes / (1024 * 1024))));
    GridFileReader reader(splitLines(decodeText(bytes)), path);
    const int columns = std::max(0, reader.readCount());
    const int rows = std::max(1, reader.readCount());
    // Rows cost time and memory even without columns.
    if (qint64(std::max(columns, 1)) * rows > kMaxCells)
        throw Error(
            damaged(path, QStringLiteral("слишком много ячеек (%1 × %2)").arg(columns).arg(rows)));
    TextGrid loaded(columns, rows);
    for (int column = 0; column < columns; ++column) {
        for (int row = 0; row < rows; ++row)
            loaded.setCell(column, row, reader.readCell());
    }
    grid = std::move(loaded);
}

TextGrid loadSavedOrder(const QString& path)
{
    TextGrid grid;
    loadGridFromFile(grid, path);
    if (grid.columnCount() != kOrderColumnCount)
        throw Error(damaged(path, QStringLiteral("в заказе %1 столбцов вместо %2")
                                      .arg(grid.columnCount())
                                      .arg(kOrderColumnCount)));
    return grid;
}

QString savedOrderPath(const QString& dataDir)
{
    return QDir(dataDir).filePath(QLatin1String(kSavedOrderFile));
}

namespace {

// The pair a journal on disk already holds, key.sir and temp.zak, each written beside its
// target. Destroyed before it is put in place, it leaves both targets as they were.
class StagedPair
{
public:
    StagedPair(const QString& dataDir, const QByteArray& order, const QString& total)
        : m_orderPath(savedOrderPath(dataDir)),
          m_profile(QDir(dataDir).filePath(QLatin1String(kProfileFile))), m_order(m_orderPath)
    {
        m_profile.write(profileWithSavedTotal(dataDir, total));
        m_order.write(order);
    }

    // Both renamed over their targets, then one flush of the file system makes both contents
    // and both renames durable. Neither file is flushed on its own: a rename that reaches the
    // disk before its file's content can leave that file empty after a power loss, but the
    // journal is removed only after the flush has returned, so the next start would write the
    // pair again from it.
    void putInPlace()
    {
        m_profile.commitUnflushed();
        m_order.commitUnflushed();
        syncFileSystem(m_orderPath);
    }

private:
    QString m_orderPath;
    AtomicFileWriter m_profile;
    AtomicFileWriter m_order;
};

} // namespace

void saveOrder(const QString& dataDir, const TextGrid& grid, const QString& total)
{
    if (total.contains(QLatin1Char('\n')) || total.contains(QLatin1Char('\r')))
        throw Error(QStringLiteral("Сумма заказа не может содержать перевод строки."));
    const QString orderPath = savedOrderPath(dataDir);
    const QString journal = QDir(dataDir).filePath(QLatin1String(kSavedOrderJournal));
    const QByteArray order = joinLinesCp1251(gridLines(grid));

    // The one commit point: flushed with its name, the journal holds the whole pair.
    writeFileAtomically(journal, order + joinLinesCp1251({kJournalTotal + total}), orderPath);
    std::optional<StagedPair> pair;
    try {
        pair.emplace(dataDir, order, total);
    } catch (const Error&) {
        // A write refused (a full disk) replaced nothing: the old pair stands, the journal goes.
        // Should that fail, the next start puts the new pair in place instead.
        try {
            removeFileDurably(journal);
        } catch (const Error&) {
        }
        throw;
    }
    // A failure from here on leaves the journal, and the next start finishes the save.
    pair->putInPlace();
    // A journal that outlives a power loss only makes the next start write the same pair again,
    // so its removal needs no flush.
    QFile::remove(journal);
}

void completeInterruptedSave(const QString& dataDir)
{
    const QDir folder(dataDir);
    // Temporary files of writes that were killed: never a file anyone needs.
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (isTemporaryNameOf(name, QString::fromLatin1(kSavedOrderFile)) ||
            isTemporaryNameOf(name, QString::fromLatin1(kSavedOrderJournal)) ||
            isTemporaryNameOf(name, QString::fromLatin1(kProfileFile)))
            QFile::remove(folder.filePath(name));
    }

    const QString journal = folder.filePath(QLatin1String(kSavedOrderJournal));
    if (!QFileInfo::exists(journal))
        return;
    const QByteArray bytes = readFileBytes(journal, kMaxJournalBytes + 1);
    // The journal was put in place whole, so anything else is damage from outside.
    const auto damaged = [&](const QString& reason) {
        const QString aside = setDamagedFileAside(journal);
        return Error(QStringLiteral("Незавершённое сохранение заказа не восстановлено: %1. Файл "
                                    "сохранён под именем %2, загружен прежний заказ.")
                         .arg(reason, QDir::toNativeSeparators(aside)));
    };
    if (bytes.size() > kMaxJournalBytes || !bytes.endsWith("\r\n"))
        throw damaged(QStringLiteral("файл %1 повреждён").arg(QDir::toNativeSeparators(journal)));
    const qsizetype totalStart = bytes.lastIndexOf("\r\n", bytes.size() - 3) + 2;
    const QByteArray order = bytes.left(totalStart);
    const QString totalLine = decodeText(bytes.mid(totalStart, bytes.size() - 2 - totalStart));
    TextGrid grid;
    try {
        grid = loadSavedOrder(journal);
    } catch (const Error& error) {
        throw damaged(error.message());
    }
    const qsizetype expectedLines = 2 + qsizetype(grid.columnCount()) * grid.rowCount();
    if (totalStart < 2 || !totalLine.startsWith(kJournalTotal) ||
        splitLines(decodeText(order)).size() != expectedLines)
        throw damaged(QStringLiteral("файл %1 повреждён").arg(QDir::toNativeSeparators(journal)));

    StagedPair(dataDir, order, totalLine.mid(kJournalTotal.size())).putInPlace();
    QFile::remove(journal);
}

QString setDamagedFileAside(const QString& path)
{
    const QString stem = path + QStringLiteral(".damaged-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = stem;
    try {
        for (int attempt = 2; !placeWithoutReplacing(path, aside); ++attempt)
            aside = stem + QLatin1Char('-') + QString::number(attempt);
    } catch (const FileError&) {
        throw Error(QStringLiteral("Не удалось сохранить повреждённый файл %1 под именем %2")
                        .arg(path, aside));
    }
    return aside;
}

} // namespace kv
