// The quick search through the real main window: per keystroke, the time from the change of
// the search text to the grid's model holding the new result, and the time to paint the
// rows the grid shows, on demo price lists of 100,000 and 1,000,000 rows, for search texts
// of 1, 3 and 8 characters, with and without the category and in-stock conditions. Beside
// them, the same search as a plain scan over the folded names: the floor.
#include "catalogue/CaseFold.h"
#include "catalogue/CatalogueQuery.h"
#include "config/IniFile.h"
#include "demo/DemoPriceList.h"
#include "forms/MainWindow.h"
#include "forms/MessageBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <string>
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
    double paint = 0;  // laying out and painting the visible rows
    int rows = 0;
};

// Each run types the text anew from an empty box, so every run is a real change.
Keystroke timeKeystroke(TForm1& form, const QString& text)
{
    std::vector<double> search;
    std::vector<double> paint;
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
        timer.restart();
        QApplication::processEvents();
        paint.push_back(milliseconds(timer));
    }
    return {median(search), median(paint), form.DBGrid1->model()->rowCount()};
}

// The same search as one plain pass over every folded name, no index, no result set.
double plainScan(const std::vector<std::u16string>& names, const QString& text, int& matches)
{
    const std::u16string needle = foldText(text);
    std::vector<double> times;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer timer;
        timer.start();
        matches = 0;
        for (const std::u16string& name : names)
            matches += name.find(needle) != std::u16string::npos;
        times.push_back(milliseconds(timer));
    }
    return median(times);
}

void measure(int rowCount)
{
    QTemporaryDir folder;
    const QString dataDir = folder.path() + QLatin1Char('/');
    const QString profile = dataDir + QStringLiteral("key.sir");
    ini::writeValue(profile, QStringLiteral("Options"), QStringLiteral("Org"),
                    QStringLiteral("Бенчмарк"));
    ini::writeValue(profile, QStringLiteral("Options"), QStringLiteral("Col"),
                    QStringLiteral("Price03"));
    demo::DemoPriceOptions options;
    options.rows = rowCount;
    demo::writeDemoPriceList(dataDir + QStringLiteral("price.dbf"), options);

    TForm1 form(dataDir);
    form.show();
    QApplication::processEvents();
    CatalogueQuery& query = form.query();

    // A name from the middle of the list, typed from its start, and its category.
    std::vector<std::u16string> names;
    names.reserve(static_cast<size_t>(query.rowCount()));
    for (int row = 0; row < query.rowCount(); ++row)
        names.push_back(foldText(query.text(row, 3)));
    query.setCurrentRow(query.rowCount() / 2);
    const QString name = query.fieldText(QStringLiteral("TovarName")).trimmed();
    const QString category = query.fieldText(QStringLiteral("VidTovar"));

    std::printf("%d rows; per keystroke, median of %d: search ms / paint ms (rows found)\n",
                rowCount, kRuns);
    std::printf("  search text | name only          | + category         | + in stock         "
                "| + both             | plain scan\n");
    for (const int length : {1, 3, 8}) {
        const QString text = name.left(length);
        std::printf("  %s |", qPrintable(QStringLiteral("\"%1\"").arg(text).leftJustified(11)));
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
            std::printf(" %5.2f / %5.2f (%6d) |", keystroke.search, keystroke.paint,
                        keystroke.rows);
        }
        int matches = 0;
        const double scan = plainScan(names, text, matches);
        std::printf(" %5.2f (%d)\n", scan, matches);
        std::fflush(stdout);
    }
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    setMessageInterceptor([](const ShownMessage& message) {
        std::fprintf(stderr, "message: %s\n", qPrintable(message.text));
        return QMessageBox::Ok;
    });
    std::printf("Targets: search <= 5 ms per keystroke at 100,000 rows and <= 50 ms at "
                "1,000,000; painting the visible page <= 16 ms.\n\n");
    for (const int rows : {100'000, 1'000'000})
        measure(rows);
    return 0;
}
