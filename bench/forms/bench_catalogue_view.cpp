// The catalogue through the real main window (offscreen), on demo price lists of 100,000 and
// 1,000,000 rows: the time from creating the window to its first rows painted, and to the
// index complete; per keystroke of the quick search, the time from the change of the search
// text to the grid's model holding the new result and to the rows the grid shows painted
// (pixels), for the commonest letter, pair and triple of letters (the largest results) and
// for 1, 3 and 8 characters of a name from the middle of the list, with and without the
// category and in-stock conditions. Beside them, the floor: one AVX2 pass over the folded
// names (FoldedScanFloor.h).
#include "../FoldedScanFloor.h"
#include "CatalogueWindowBench.h"
#include "catalogue/CatalogueQuery.h"
#include "catalogue/PriceTable.h"
#include "forms/MainWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kv;

namespace {

constexpr int kRuns = 15;

double milliseconds(const QElapsedTimer& timer)
{
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

struct Keystroke
{
    double search = 0; // text change to the model holding the result
    double pixels = 0; // text change to the visible rows painted, median
    double worstPixels = 0;
    int rows = 0;
};

// Each run types the text anew from an empty box, so every run is a real change.
Keystroke timeKeystroke(TForm1& form, const QString& text)
{
    std::vector<double> search;
    std::vector<double> pixels;
    for (int run = 0; run < kRuns; ++run) {
        form.Edit1->blockSignals(true);
        form.Edit1->setText(text.left(text.size() - 1));
        form.Edit1->blockSignals(false);
        QElapsedTimer timer;
        timer.start();
        form.Edit1->setText(text); // runs the search handler, as a typed character does
        search.push_back(milliseconds(timer));
        // What the event loop does next: the view's deferred layout and the paint of the rows
        // it shows, into the window's backing store.
        QApplication::processEvents();
        pixels.push_back(milliseconds(timer));
    }
    const double worst = *std::max_element(pixels.begin(), pixels.end());
    return {median(search), median(pixels), worst, form.DBGrid1->model()->rowCount()};
}

void measure(int rowCount)
{
    QTemporaryDir folder;
    const QString dataDir = folder.path() + QLatin1Char('/');
    bench::layOutCatalogueFolder(dataDir, rowCount);

    QElapsedTimer start;
    start.start();
    TForm1 form(dataDir);
    form.show();
    QApplication::processEvents();
    const double firstRows = milliseconds(start);
    const int firstRowsShown = form.DBGrid1->model()->rowCount();
    CatalogueQuery& query = form.query();
    const int rows = query.rowCount(); // waits for the index
    const double indexComplete = milliseconds(start);
    QApplication::processEvents();

    // A name from the middle of the list, typed from its start, and its category.
    query.setCurrentRow(rows / 2);
    const QString name = query.fieldText(QStringLiteral("TovarName")).trimmed();
    const QString category = query.fieldText(QStringLiteral("VidTovar"));
    const PriceTable table(dataDir + QStringLiteral("price.dbf")); // for the floors
    table.waitForIndex();

    std::printf("%d rows: window created to first rows painted %.1f ms (%d rows shown), to the "
                "index complete %.1f ms\n",
                rows, firstRows, firstRowsShown, indexComplete);
    std::printf("per keystroke, median of %d: search ms / pixels ms (worst pixels ms), rows "
                "found; floor: one AVX2 pass over the folded names, and name-only search / "
                "floor\n",
                kRuns);
    std::printf("  search text | name only                | + category               | "
                "+ in stock               | + both                   | floor\n");
    const std::array<QString, 3> commonest = bench::commonestTexts(table);
    QStringList texts(commonest.begin(), commonest.end());
    for (const int length : {1, 3, 8})
        texts << name.left(length);
    for (const QString& text : texts) {
        std::printf("  %s |", qPrintable(QStringLiteral("\"%1\"").arg(text).leftJustified(11)));
        double nameOnly = 0;
        for (const auto& [byCategory, inStock] :
             {std::pair{false, false}, {true, false}, {false, true}, {true, true}}) {
            if (form.CheckBox1->isChecked() != byCategory) {
                form.CheckBox1->click();
                if (byCategory) {
                    const auto found = form.ListBox1->findItems(category, Qt::MatchExactly);
                    form.ListBox1->setCurrentItem(found.value(0));
                }
            }
            if (form.CheckBox2->isChecked() != inStock)
                form.CheckBox2->click();
            const Keystroke keystroke = timeKeystroke(form, text);
            if (!byCategory && !inStock)
                nameOnly = keystroke.search;
            std::printf(" %5.2f / %5.2f (%5.1f) %7d |", keystroke.search, keystroke.pixels,
                        keystroke.worstPixels, keystroke.rows);
        }
        const double floor = bench::floorMilliseconds(table, text, kRuns);
        std::printf(" %5.2f ms, %.1fx\n", floor, floor > 0 ? nameOnly / floor : 0.0);
        std::fflush(stdout);
    }
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv)
{
    bench::useOffscreenUnlessAsked();
    QApplication application(argc, argv);
    bench::runAsTheProgramDoes();
    std::printf("Targets at 1,000,000 rows: first rows painted within 150 ms, the index after; "
                "keystroke to new result <= 3x its floor; keystroke to pixels <= 15 ms.\n\n");
    for (const int rows : {100'000, 1'000'000})
        measure(rows);
    return 0;
}
