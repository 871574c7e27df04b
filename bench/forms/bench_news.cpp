// The news tab of the real main window with the largest news the reader takes (1 MiB of
// characters shown): the time of a page change, from the change of the active page to the
// window painted, median of several runs. A change right after news.spr was replaced reads the
// file, fills the view's document and lays out the part in view; Qt lays out the rest in steps
// afterwards, and the longest of them is shown too. Every other change finds the file as it
// was and leaves the view alone. Three kinds of news: one unbroken run of 1 MiB characters as
// rich text and as plain text (laid out as it stood, one such run took about a minute), and
// ordinary rich text: formatted words in paragraphs.
#include "config/IniFile.h"
#include "forms/MainWindow.h"
#include "forms/MessageBox.h"
#include "forms/NewsView.h"
#include "net/RtfReader.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace kv;

namespace {

constexpr int kRuns = 7;
constexpr double kTargetMs = 100;

double median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

QByteArray unbrokenRichText()
{
    return "{\\rtf1\\ansi\\ansicpg1251 " + QByteArray(kMaxRtfText, 'a') + "}";
}

QByteArray unbrokenPlainText()
{
    return QByteArray(kMaxRtfText, '\xE0'); // а
}

// Paragraphs of Cyrillic words, some bold, some coloured, up to the bound of characters.
QByteArray ordinaryRichText()
{
    QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fcharset204 Arial;}}"
                     "{\\colortbl;\\red0\\green0\\blue255;}\\f0\\fs24 ";
    const QByteArray word = "\\'cd\\'ee\\'e2\\'ee\\'f1\\'f2\\'e8 "; // Новости
    qsizetype characters = 0;
    for (int paragraph = 0; characters < kMaxRtfText; ++paragraph) {
        rtf += paragraph % 10 == 0 ? "\\qc\\b\\cf1 " : "\\ql\\b0\\cf0 ";
        for (int w = 0; w < 60 && characters < kMaxRtfText; ++w) {
            rtf += word;
            characters += 8;
        }
        rtf += "\\par\r\n";
        ++characters;
    }
    return rtf + "}";
}

// news.spr replaced as the update does it: a new file renamed over the old one.
void putNews(const QString& dataDir, const QByteArray& bytes)
{
    const QString next = dataDir + QStringLiteral("news.spr.new");
    QFile file(next);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        std::fprintf(stderr, "cannot write %s\n", qPrintable(next));
    file.close();
    QFile::remove(dataDir + QStringLiteral("news.spr"));
    QFile::rename(next, dataDir + QStringLiteral("news.spr"));
}

double milliseconds(const std::function<void()>& body)
{
    QElapsedTimer timer;
    timer.start();
    body();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// Where a change after new news goes: parsing, filling a document that no view shows, and
// laying all of it out at the view's width.
void printParts(const QByteArray& news, qreal width)
{
    RtfDocument parsed;
    const double parse = milliseconds([&] { parsed = readRtf(news); });
    QTextDocument document;
    const double fill = milliseconds([&] { fillNewsDocument(document, parsed); });
    document.setTextWidth(width);
    const double layout = milliseconds([&] { (void)document.documentLayout()->documentSize(); });
    std::printf("  %-34s parse %.1f, fill %.1f, whole layout %.1f\n", "", parse, fill, layout);
}

// The change's own handler, and what the event loop does next: the layout and paint it left.
struct Change
{
    double handler = 0;
    double events = 0;
    double whole() const { return handler + events; }
};

Change timeChange(TForm1& form, QWidget* page)
{
    Change change;
    change.handler = milliseconds([&] { form.PageControl1->setCurrentWidget(page); });
    change.events = milliseconds([] { QApplication::processEvents(); });
    return change;
}

// Qt lays a large document out in steps after the change: the longest time the event loop
// is kept from the user within the next while, as a timer that asks every millisecond sees it.
double longestStall(int withinMs)
{
    QElapsedTimer clock;
    clock.start();
    double last = 0;
    double longest = 0;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const double now = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        longest = std::max(longest, now - last);
        last = now;
    });
    tick.start();
    QEventLoop loop;
    QTimer::singleShot(withinMs, &loop, &QEventLoop::quit);
    loop.exec();
    return longest;
}

struct Changes
{
    double newHandler = 0; // to the news page, news.spr replaced just before
    double newEvents = 0;
    double newStall = 0;
    double sameNews = 0; // between the pages, news.spr as it was
};

Changes measure(TForm1& form, const QString& dataDir, const QByteArray& news)
{
    std::vector<double> handler;
    std::vector<double> events;
    std::vector<double> stalls;
    std::vector<double> same;
    for (int run = 0; run < kRuns; ++run) {
        timeChange(form, form.TabSheet1);
        putNews(dataDir, news);
        const Change change = timeChange(form, form.TabSheet5);
        handler.push_back(change.handler);
        events.push_back(change.events);
        stalls.push_back(longestStall(1200));
    }
    // A file this new could be rewritten within its timestamp's granularity unseen, so it is
    // read again until it is older than that (2 s): the user who reads it comes later.
    QThread::msleep(2100);
    for (int run = 0; run < kRuns; ++run) {
        for (QWidget* page : {form.TabSheet1, form.TabSheet2, form.TabSheet5})
            same.push_back(timeChange(form, page).whole());
    }
    return {median(handler), median(events), median(stalls), median(same)};
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    setMessageInterceptor([](const ShownMessage&) { return QMessageBox::Ok; });
    QTemporaryDir folder;
    const QString dataDir = folder.path() + QLatin1Char('/');
    ini::writeValue(dataDir + QStringLiteral("key.sir"), QStringLiteral("Options"),
                    QStringLiteral("Org"), QStringLiteral("Бенчмарк"));
    putNews(dataDir, "{\\rtf1 }");
    TForm1 form(dataDir);
    form.show();
    QApplication::processEvents();

    std::printf("News tab, 1 MiB characters of news, median of %d page changes (ms)\n", kRuns);
    std::printf("  %-34s %26s %15s %10s\n", "news.spr", "replaced: handler + after",
                "longest stall", "as it was");
    const std::pair<const char*, std::function<QByteArray()>> kinds[] = {
        {"one unbroken run, rich text", unbrokenRichText},
        {"one unbroken run, plain text", unbrokenPlainText},
        {"words in paragraphs, rich text", ordinaryRichText},
    };
    double worst = 0;
    for (const auto& [name, make] : kinds) {
        const QByteArray news = make();
        const Changes changes = measure(form, dataDir, news);
        worst = std::max({worst, changes.newHandler + changes.newEvents, changes.sameNews});
        std::printf("  %-34s %15.1f + %8.1f %15.1f %10.2f\n", name, changes.newHandler,
                    changes.newEvents, changes.newStall, changes.sameNews);
        if (news.startsWith("{\\rtf"))
            printParts(news, form.RichEdit1->viewport()->width());
        std::fflush(stdout);
    }
    std::printf("\nTarget: every page change in at most %.0f ms: the slowest %.1f ms, %s\n",
                kTargetMs, worst, worst <= kTargetMs ? "met" : "NOT met");
    std::printf("After new news Qt goes on laying it out in steps (the longest stall above) while "
                "the window takes input.\n");
    return 0;
}
