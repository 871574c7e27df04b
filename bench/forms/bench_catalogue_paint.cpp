// Painting the catalogue's visible page in the real main window (offscreen): the time of one
// synchronous repaint of the grid's rows, the red marking of new goods included, median of
// several runs, on demo price lists of 100,000 and 1,000,000 rows (some goods new, some
// without a date). Beside it the floor: the same view painting the same page from texts held in
// memory, with the toolkit's own cell drawing and no marking, which is what the toolkit itself
// costs.
#include "CatalogueWindowBench.h"
#include "forms/MainWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kv;

namespace {

constexpr int kRuns = 41;
constexpr double kTargetMs = 4;

double medianRepaintMs(QTableView& view)
{
    std::vector<double> times;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer timer;
        timer.start();
        view.viewport()->repaint();
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Rows whose top lies in the viewport.
int visibleRows(const QTableView& view)
{
    const int first = view.rowAt(0);
    const int last = view.rowAt(view.viewport()->height() - 1);
    return first < 0 ? 0 : (last < 0 ? view.model()->rowCount() : last + 1) - first;
}

// The same page as texts in memory, in a view of the same size, columns and font.
double floorMs(const QTableView& grid)
{
    QAbstractItemModel& source = *grid.model();
    const int first = std::max(0, grid.rowAt(0));
    const int rows = visibleRows(grid);
    QStandardItemModel texts(rows, source.columnCount());
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < source.columnCount(); ++column)
            texts.setItem(row, column,
                          new QStandardItem(source.index(first + row, column).data().toString()));
    }
    QTableView view;
    view.setModel(&texts);
    view.setFont(grid.font());
    view.setSelectionBehavior(grid.selectionBehavior());
    view.verticalHeader()->setVisible(grid.verticalHeader()->isVisible());
    view.verticalHeader()->setDefaultSectionSize(grid.verticalHeader()->defaultSectionSize());
    for (int column = 0; column < source.columnCount(); ++column) {
        view.setColumnHidden(column, grid.isColumnHidden(column));
        view.setColumnWidth(column, grid.columnWidth(column));
    }
    view.resize(grid.size());
    view.show();
    QApplication::processEvents();
    return medianRepaintMs(view);
}

void measure(int rowCount)
{
    QTemporaryDir folder;
    const QString dataDir = folder.path() + QLatin1Char('/');
    bench::layOutCatalogueFolder(dataDir, rowCount);

    TForm1 form(dataDir);
    form.show();
    QApplication::processEvents();
    QTableView& grid = *form.DBGrid1;
    const double paint = medianRepaintMs(grid);
    const double floor = floorMs(grid);
    std::printf("%9d rows: %d rows shown, paint %.2f ms, floor %.2f ms, %.2fx; target <= %.0f ms: "
                "%s\n",
                rowCount, visibleRows(grid), paint, floor, paint / floor, kTargetMs,
                paint <= kTargetMs ? "met" : "NOT met");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    bench::useOffscreenUnlessAsked();
    QApplication application(argc, argv);
    bench::runAsTheProgramDoes();
    std::printf("Painting the catalogue's visible page, median of %d repaints; floor: the same "
                "page from texts in memory, no marking.\n",
                kRuns);
    for (const int rows : {100'000, 1'000'000})
        measure(rows);
    return 0;
}
