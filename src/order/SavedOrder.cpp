#include "order/SavedOrder.h"

#include "config/Configuration.h"
#include "order/OrderGrid.h"
#include "platform/Error.h"
#include "platform/TextCodec.h"

#include <QDateTime>
#include <QFile>
#include <QStringList>

#include <algorithm>

namespace kv {
namespace {

// A file cannot make the program allocate without bound: more cells than this (an order of
// over 150,000 lines) is damage.
constexpr qint64 kMaxCells = 1'000'000;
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

} // namespace

void saveGridToFile(const TextGrid& grid, const QString& path)
{
    QStringList lines;
    lines.reserve(2 + qsizetype(grid.columnCount()) * grid.rowCount());
    lines.append(QString::number(grid.columnCount()));
    lines.append(QString::number(grid.rowCount()));
    for (int column = 0; column < grid.columnCount(); ++column) {
        for (int row = 0; row < grid.rowCount(); ++row)
            lines.append(grid.cell(column, row));
    }
    writeLinesCp1251(path, lines);
}

void loadGridFromFile(TextGrid& grid, const QString& path)
{
    GridFileReader reader(readLinesCp1251(path), path);
    const int columns = std::max(0, reader.readCount());
    const int rows = std::max(1, reader.readCount());
    if (qint64(columns) * rows > kMaxCells)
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

void saveOrder(const QString& dataDir, const TextGrid& grid, const QString& total)
{
    writeSavedTotal(dataDir, total);
    saveGridToFile(grid, dataDir + QLatin1String(kSavedOrderFile));
}

QString setDamagedFileAside(const QString& path)
{
    const QString stem = path + QStringLiteral(".damaged-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = stem;
    for (int attempt = 2; QFile::exists(aside); ++attempt)
        aside = stem + QLatin1Char('-') + QString::number(attempt);
    if (!QFile::rename(path, aside))
        throw Error(QStringLiteral("Не удалось сохранить повреждённый файл %1 под именем %2")
                        .arg(path, aside));
    return aside;
}

} // namespace kv
