// The Calc export against a real headless LibreOffice: the suite starts its own office on a
// pipe of its own with a throwaway profile, fills the built template and reads the cells back
// through the office; one filled copy is also converted to CSV by a separate office run, so the
// check does not rest on our own reading alone. The offices the suite starts end with it, however
// it ends.

#include "order/CalcDocument.h"
#include "order/CalcOrderExport.h"
#include "order/OfficeConnection.h"
#include "order/TextGrid.h"
#include "platform/Error.h"
#include "platform/LocaleFormat.h"
#include "support/TestFiles.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/sheet/XSpreadsheets.hpp>
#include <com/sun/star/table/CellContentType.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/text/XTextRange.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <com/sun/star/util/XModifiable.hpp>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <unistd.h>

using namespace kv;
using namespace kv::test;
using css::uno::Reference;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;

namespace {

const QString comServerMessage =
    QStringLiteral("Невозможно поднять com-сервер \"com.sun.star.ServiceManager\"");

QString uniquePipe(const char* role)
{
    return QStringLiteral("kvaltor_test_%1_%2_%3")
        .arg(QLatin1String(role))
        .arg(QCoreApplication::applicationPid())
        .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

// The offices of the suite must not outlive it, however it ends (an abort, SIGKILL, a timeout).
// Each runs in a session of its own, where a watcher kills the whole session once it reads the
// end of this pipe: only the suite holds the write end (close-on-exec), so the kernel ends the
// pipe when the suite dies, for whatever reason.
int lifelineReadEnd()
{
    static const int readEnd = [] {
        int ends[2] = {-1, -1};
        if (::pipe2(ends, O_CLOEXEC) != 0 || ::fcntl(ends[0], F_SETFD, 0) != 0)
            return -1;
        return ends[0];
    }();
    return readEnd;
}

QString profileUrl(const QString& folder)
{
    return QStringLiteral("-env:UserInstallation=") + TOOCalc::FileNameToURL(folder);
}

// An office on its own pipe and profile, started by connectToOffice as the program starts its
// office, but tied to the suite's life. Headless: it has no display, and a window it were told
// to show would abort it.
OfficeSettings officeTiedToSuite(const QString& pipeName, const QString& profile)
{
    // setsid makes the session (and so the process group that "kill 0" means) the office's own.
    static const QString watched = QStringLiteral("fd=$1; shift\n"
                                                  "(read -r line <&\"$fd\"; kill -KILL 0) &\n"
                                                  "watcher=$!\n"
                                                  "\"$@\"\n"
                                                  "kill \"$watcher\"\n");
    OfficeSettings office;
    office.pipeName = pipeName;
    office.program = QStringLiteral("setsid");
    office.arguments = QStringList{QStringLiteral("--wait"),
                                   QStringLiteral("/bin/sh"),
                                   QStringLiteral("-c"),
                                   watched,
                                   QStringLiteral("kvaltor-office"),
                                   QString::number(lifelineReadEnd()),
                                   QStringLiteral("soffice")} +
                           officeStartArguments(pipeName)
                       << QStringLiteral("--headless") << profileUrl(profile);
    office.startDeadline = std::chrono::seconds(60);
    return office;
}

// On its first start with a fresh profile the office lays the profile out and starts itself
// again, which leaves its pipe unanswered for a moment; a profile made beforehand keeps the
// office a test starts the one it talks to.
bool layOutProfile(const QString& profile)
{
    QProcess office;
    office.start(QStringLiteral("soffice"),
                 {QStringLiteral("--headless"), QStringLiteral("--terminate_after_init"),
                  profileUrl(profile)});
    return office.waitForFinished(120'000);
}

// The processes below the given one (the office's launcher runs soffice.bin as its child).
QList<qint64> processTree(qint64 root)
{
    QList<qint64> tree{root};
    for (qsizetype i = 0; i < tree.size(); ++i) {
        const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
        for (const QString& entry : entries) {
            bool numeric = false;
            const qint64 pid = entry.toLongLong(&numeric);
            if (!numeric || tree.contains(pid))
                continue;
            // Field 4 of stat is the parent; the name in field 2 may hold spaces.
            const QByteArray stat = readBytes(QStringLiteral("/proc/%1/stat").arg(pid));
            const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
            if (fields.size() > 1 && fields.at(1).toLongLong() == tree.at(i))
                tree.append(pid);
        }
    }
    return tree;
}

bool isRunning(qint64 pid)
{
    const QByteArray stat = readBytes(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.isEmpty())
        return false;
    const qsizetype state = stat.lastIndexOf(')') + 2;
    return state < stat.size() && stat.at(state) != 'Z';
}

// Kills the whole session of an office tied to the suite and waits until none of its processes
// runs.
bool killOffice(qint64 launcher)
{
    // Never another group than the office's own: the launcher leads its session.
    if (launcher <= 0 || ::getpgid(static_cast<pid_t>(launcher)) != launcher)
        return false;
    const QList<qint64> processes = processTree(launcher);
    ::kill(-static_cast<pid_t>(launcher), SIGKILL);
    for (int waited = 0; waited < 100; ++waited) {
        if (std::none_of(processes.begin(), processes.end(), isRunning))
            return true;
        QThread::msleep(100);
    }
    return false;
}

rtl::OUString ascii(const char* text)
{
    return rtl::OUString::createFromAscii(text);
}

// The message of the Error that the body throws; a UNO exception that got past our code (and
// would have ended the program) is named as such.
template <typename Body> QString officeErrorOf(Body&& body)
{
    try {
        return errorOf(std::forward<Body>(body));
    } catch (const css::uno::Exception& error) {
        return QStringLiteral("UNO exception escaped: ") + toQString(error.Message);
    }
}

const QString officeGone =
    QStringLiteral("связь с OpenOffice Calc прервана (программа закрылась или перестала отвечать)");

struct CellRead
{
    QString text;
    css::table::CellContentType type = css::table::CellContentType_EMPTY;
};

CellRead readCell(const Reference<css::lang::XComponent>& document, const QString& name)
{
    const Reference<css::sheet::XSpreadsheetDocument> spreadsheet(document, UNO_QUERY_THROW);
    const Reference<css::container::XIndexAccess> sheets(spreadsheet->getSheets(), UNO_QUERY_THROW);
    Reference<css::sheet::XSpreadsheet> sheet;
    sheets->getByIndex(0) >>= sheet;
    const Reference<css::table::XCell> cell =
        sheet->getCellRangeByName(toOUString(name))->getCellByPosition(0, 0);
    return {toQString(Reference<css::text::XTextRange>(cell, UNO_QUERY_THROW)->getString()),
            cell->getType()};
}

QString cellName(char column, int row)
{
    return QLatin1Char(column) + QString::number(row);
}

// The sheet's area A1:H(rows) as the export should leave it: the template's titles in row 1,
// then the expected lines. Empty texts are empty cells.
using SheetRows = QList<QStringList>;

SheetRows templateTitles()
{
    return {{QStringLiteral("№"), QStringLiteral("Код"), QStringLiteral("Наименование"),
             QStringLiteral("Ед."), QStringLiteral("Кол-во"), QStringLiteral("Цена"),
             QStringLiteral("Сумма"), QString()}};
}

// Every note the export can have written between the two moments.
QStringList possibleNotes(const QDateTime& from, const QDateTime& to, const QString& org)
{
    QStringList notes;
    for (QDateTime moment = from.addSecs(-1); moment <= to.addSecs(1); moment = moment.addSecs(1))
        notes << QStringLiteral("Сгенерирован: ") + formatShortDate(moment.date()) +
                     QStringLiteral(" в ") + formatLongTime(moment.time()) +
                     QStringLiteral(" клиент:") + org;
    return notes;
}

TextGrid orderGrid(const SheetRows& lines)
{
    TextGrid grid(6, 1);
    const QStringList titles = templateTitles().first().mid(1, 6);
    for (int column = 0; column < 6; ++column)
        grid.setCell(column, 0, titles.at(column));
    for (const QStringList& line : lines)
        grid.appendRow(line);
    return grid;
}

} // namespace

class TestCalcExport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void fileNameToUrl_data();
    void fileNameToUrl();
    void writesLinesTotalAndNoteAsText_data();
    void writesLinesTotalAndNoteAsText();
    void filledCopyReadsBackThroughCsv();
    void everyExportIsANewUntitledDocument();
    void templateInFolderWithSpecialCharacters();
    void missingTemplateIsNamedBeforeTheOffice();
    void unavailableOfficeGivesComServerMessage_data();
    void unavailableOfficeGivesComServerMessage();
    void fileThatIsNoSpreadsheetIsRefusedAndClosed();
    void failedCellWriteNamesTheCell();
    void officeThatGoesAwayGivesRussianMessages();
    void officeWithoutScreenSaysSoAndClosesTheDocument();

private:
    QList<Reference<css::lang::XComponent>> openDocuments() const;
    // The one document that the last export opened.
    Reference<css::lang::XComponent> exportedDocument();
    void verifySheet(const Reference<css::lang::XComponent>& document, const SheetRows& rows,
                     const QStringList& notes);

    QTemporaryDir m_folder;
    OfficeSettings m_office;
    qint64 m_officeProcess = 0;
    Reference<css::uno::XComponentContext> m_context;
    Reference<css::frame::XDesktop2> m_desktop;
    QList<Reference<css::lang::XComponent>> m_before; // open when the test began
    QList<Reference<css::lang::XComponent>> m_seen;   // and those exportedDocument() returned
    const QString m_template = QStringLiteral(KVALTOR_CALC_TEMPLATE);
};

void TestCalcExport::initTestCase()
{
    QVERIFY(m_folder.isValid());
    QVERIFY2(QFileInfo(m_template).isFile(), qPrintable(m_template));
    QVERIFY(lifelineReadEnd() >= 0);
    const QString profile = m_folder.filePath(QStringLiteral("profile"));
    QVERIFY(layOutProfile(profile));
    m_office = officeTiedToSuite(uniquePipe("office"), profile);
    // Nobody listens on a fresh pipe: this starts the office and waits for it.
    const OfficeConnection connection = connectToOffice(m_office);
    QVERIFY(connection.startedProcessId > 0);
    m_officeProcess = connection.startedProcessId;
    m_context = connection.context;
    m_desktop = css::frame::Desktop::create(m_context);
    // The second connection finds it running and starts nothing.
    QCOMPARE(connectToOffice(m_office).startedProcessId, 0);
}

void TestCalcExport::init()
{
    try {
        m_before = openDocuments();
    } catch (const css::uno::Exception& error) {
        QFAIL(qPrintable(QStringLiteral("The office failed: ") + toQString(error.Message)));
    }
    m_seen = m_before;
}

void TestCalcExport::cleanup()
{
    try {
        for (const Reference<css::lang::XComponent>& document : openDocuments()) {
            if (!m_before.contains(document))
                Reference<css::util::XCloseable>(document, UNO_QUERY_THROW)->close(true);
        }
    } catch (const css::uno::Exception& error) {
        QFAIL(qPrintable(QStringLiteral("The office failed: ") + toQString(error.Message)));
    }
}

void TestCalcExport::cleanupTestCase()
{
    if (m_officeProcess <= 0)
        return;
    const QList<qint64> processes = processTree(m_officeProcess);
    try {
        if (m_desktop.is())
            m_desktop->terminate();
    } catch (const css::uno::Exception&) {
        // The office closes the bridge while it goes; the call may not get its answer.
    }
    m_desktop.clear();
    m_context.clear();
    for (int waited = 0; waited < 100; ++waited) {
        if (std::none_of(processes.begin(), processes.end(), isRunning))
            return;
        QThread::msleep(100);
    }
    for (const qint64 pid : processes) {
        if (isRunning(pid))
            ::kill(static_cast<pid_t>(pid), SIGKILL);
    }
    QFAIL("The office did not end when told to");
}

QList<Reference<css::lang::XComponent>> TestCalcExport::openDocuments() const
{
    QList<Reference<css::lang::XComponent>> documents;
    const Reference<css::container::XEnumeration> components =
        m_desktop->getComponents()->createEnumeration();
    while (components->hasMoreElements()) {
        Reference<css::lang::XComponent> document;
        components->nextElement() >>= document;
        if (document.is())
            documents.append(document);
    }
    return documents;
}

Reference<css::lang::XComponent> TestCalcExport::exportedDocument()
{
    QList<Reference<css::lang::XComponent>> added;
    for (const Reference<css::lang::XComponent>& document : openDocuments()) {
        if (!m_seen.contains(document))
            added.append(document);
    }
    m_seen += added;
    if (added.size() != 1)
        return {};
    return added.first();
}

void TestCalcExport::verifySheet(const Reference<css::lang::XComponent>& document,
                                 const SheetRows& rows, const QStringList& notes)
{
    QVERIFY(document.is());
    const CellRead note = readCell(document, QStringLiteral("H1"));
    QVERIFY2(notes.contains(note.text), qPrintable(note.text));
    QCOMPARE(note.type, css::table::CellContentType_TEXT);
    // One row more than expected must be empty: nothing written below the total.
    for (int row = 1; row <= rows.size() + 1; ++row) {
        for (char column = 'A'; column <= 'G'; ++column) {
            const QString expected =
                row <= rows.size() ? rows.at(row - 1).value(column - 'A') : QString();
            const CellRead cell = readCell(document, cellName(column, row));
            const QByteArray where = cellName(column, row).toUtf8();
            QVERIFY2(cell.text == expected, where + ": «" + cell.text.toUtf8() + "» instead of «" +
                                                expected.toUtf8() + "»");
            // Written as strings: "0012" and "1,5" must not turn into numbers.
            QVERIFY2(cell.type == (expected.isEmpty() ? css::table::CellContentType_EMPTY
                                                      : css::table::CellContentType_TEXT),
                     where);
        }
        if (row > 1)
            QCOMPARE(readCell(document, cellName('H', row)).text, QString());
    }
    QVERIFY(!Reference<css::util::XModifiable>(document, UNO_QUERY_THROW)->isModified());
}

void TestCalcExport::fileNameToUrl_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("url");
    QTest::newRow("windows path") << QStringLiteral("C:\\Orders\\xls\\template.xls")
                                  << QStringLiteral("file:///C:/Orders/xls/template.xls");
    QTest::newRow("file url kept") << QStringLiteral("file:///home/u/xls/template.xls")
                                   << QStringLiteral("file:///home/u/xls/template.xls");
    QTest::newRow("file url in capitals kept")
        << QStringLiteral("FILE:///C:/t.xls") << QStringLiteral("FILE:///C:/t.xls");
    QTest::newRow("absolute path, three slashes")
        << QStringLiteral("/home/u/x.xls") << QStringLiteral("file:///home/u/x.xls");
    QTest::newRow("cyrillic folder and space")
        << QStringLiteral("/home/u/Мои заказы/x.xls")
        << QStringLiteral(
               "file:///home/u/%D0%9C%D0%BE%D0%B8%20%D0%B7%D0%B0%D0%BA%D0%B0%D0%B7%D1%8B/"
               "x.xls");
    QTest::newRow("percent, hash, question mark")
        << QStringLiteral("/tmp/50% #1?/t.xls")
        << QStringLiteral("file:///tmp/50%25%20%231%3F/t.xls");
    QTest::newRow("characters a path may hold stay")
        << QStringLiteral("/tmp/a-b_c.d~e/f(1),g;h=i&j+k@l!m$n'o*p.xls")
        << QStringLiteral("file:///tmp/a-b_c.d~e/f(1),g;h=i&j+k@l!m$n'o*p.xls");
    QTest::newRow("windows path with cyrillic")
        << QStringLiteral("D:\\Заказ\\t.xls")
        << QStringLiteral("file:///D:/%D0%97%D0%B0%D0%BA%D0%B0%D0%B7/t.xls");
    QTest::newRow("relative path means the working folder")
        << QStringLiteral("xls/template.xls")
        << QStringLiteral("file://") + QDir::currentPath() + QStringLiteral("/xls/template.xls");
}

void TestCalcExport::fileNameToUrl()
{
    QFETCH(QString, path);
    QFETCH(QString, url);
    QCOMPARE(TOOCalc::FileNameToURL(path), url);
}

void TestCalcExport::writesLinesTotalAndNoteAsText_data()
{
    QTest::addColumn<SheetRows>("lines");
    QTest::addColumn<QString>("total");
    QTest::addColumn<SheetRows>("expected"); // rows 2 and below

    QTest::newRow("empty order: total in row 2")
        << SheetRows{} << QStringLiteral("0")
        << SheetRows{{{}, {}, {}, {}, {}, QStringLiteral("ИТОГО"), QStringLiteral("0 руб")}};

    const SheetRows lines{
        {QStringLiteral("0012"), QStringLiteral("Молоко «Весёлый молочник» 3,2%"),
         QStringLiteral("шт"), QStringLiteral("2"), QStringLiteral("1,5"), QStringLiteral("3")},
        {QStringLiteral("А-17"), QStringLiteral("Сыр & масло"), QStringLiteral("кг"),
         QStringLiteral("1"), QStringLiteral("450,25"), QStringLiteral("450,25")},
        {QStringLiteral("<b>"), QStringLiteral("Кефир <1%> \"Ёлка\""), QStringLiteral("л"),
         QStringLiteral("10"), QStringLiteral("0,1"), QStringLiteral("1")}};
    SheetRows expected;
    for (int line = 0; line < lines.size(); ++line)
        expected << (QStringList{QString::number(line + 1)} + lines.at(line));
    expected << QStringList{
        {}, {}, {}, {}, {}, QStringLiteral("ИТОГО"), QStringLiteral("454,25 руб")};
    QTest::newRow("three lines: total in row 5") << lines << QStringLiteral("454,25") << expected;
}

void TestCalcExport::writesLinesTotalAndNoteAsText()
{
    QFETCH(SheetRows, lines);
    QFETCH(QString, total);
    QFETCH(SheetRows, expected);
    const TextGrid grid = orderGrid(lines);
    const QString org = QStringLiteral("ООО «Ромашка» & <Co>");
    int linesReported = 0;
    const QDateTime before = QDateTime::currentDateTime();
    exportOrderToCalc(
        {m_template, &grid, total, org}, [&] { ++linesReported; }, false, m_office);
    const QDateTime after = QDateTime::currentDateTime();
    QCOMPARE(linesReported, lines.size());
    verifySheet(exportedDocument(), templateTitles() + expected, possibleNotes(before, after, org));
}

void TestCalcExport::filledCopyReadsBackThroughCsv()
{
    const TextGrid grid = orderGrid(
        {{QStringLiteral("0012"), QStringLiteral("Сыр \"Ласточка\", 45%"), QStringLiteral("кг"),
          QStringLiteral("3"), QStringLiteral("1,5"), QStringLiteral("4,5")}});
    exportOrderToCalc({m_template, &grid, QStringLiteral("4,5"), QStringLiteral("ИП Петров")}, {},
                      false, m_office);
    const Reference<css::lang::XComponent> document = exportedDocument();
    QVERIFY(document.is());
    const QString copy = m_folder.filePath(QStringLiteral("copy.ods"));
    css::beans::PropertyValue filter;
    filter.Name = ascii("FilterName");
    filter.Value <<= ascii("calc8");
    Reference<css::frame::XStorable>(document, UNO_QUERY_THROW)
        ->storeToURL(toOUString(TOOCalc::FileNameToURL(copy)),
                     css::uno::Sequence<css::beans::PropertyValue>(&filter, 1));

    // Another office run of its own, with text cells quoted and numbers not: "0012" written as a
    // number would come out as 12, unquoted.
    QProcess convert;
    convert.setProcessChannelMode(QProcess::MergedChannels);
    convert.start(QStringLiteral("soffice"),
                  {QStringLiteral("-env:UserInstallation=") +
                       TOOCalc::FileNameToURL(m_folder.filePath(QStringLiteral("csv-profile"))),
                   QStringLiteral("--headless"), QStringLiteral("--norestore"),
                   QStringLiteral("--convert-to"),
                   QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,true,true"),
                   QStringLiteral("--outdir"), m_folder.path(), copy});
    QVERIFY(convert.waitForFinished(60000));
    const QByteArray csv = readBytes(m_folder.filePath(QStringLiteral("copy.csv")));
    QVERIFY2(!csv.isEmpty(), convert.readAll().constData());
    const QStringList rows = QString::fromUtf8(csv).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(rows.size(), 3);
    QVERIFY2(rows.at(0).startsWith(QStringLiteral("\"№\",\"Код\",\"Наименование\",\"Ед.\",\"Кол-"
                                                  "во\",\"Цена\",\"Сумма\",\"Сгенерирован: ")),
             qPrintable(rows.at(0)));
    QVERIFY2(rows.at(0).endsWith(QStringLiteral(" клиент:ИП Петров\"")), qPrintable(rows.at(0)));
    QCOMPARE(rows.at(1),
             QStringLiteral(
                 "\"1\",\"0012\",\"Сыр \"\"Ласточка\"\", 45%\",\"кг\",\"3\",\"1,5\",\"4,5\","));
    QCOMPARE(rows.at(2), QStringLiteral(",,,,,\"ИТОГО\",\"4,5 руб\","));
}

void TestCalcExport::everyExportIsANewUntitledDocument()
{
    const QByteArray templateBytes = readBytes(m_template);
    const TextGrid first =
        orderGrid({{QStringLiteral("1"), QStringLiteral("Первый"), QStringLiteral("шт"),
                    QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("2")}});
    exportOrderToCalc({m_template, &first, QStringLiteral("2"), QStringLiteral("А")}, {}, false,
                      m_office);
    const Reference<css::lang::XComponent> firstDocument = exportedDocument();
    const TextGrid second = orderGrid({});
    exportOrderToCalc({m_template, &second, QStringLiteral("0"), QStringLiteral("Б")}, {}, false,
                      m_office);
    const Reference<css::lang::XComponent> secondDocument = exportedDocument();
    QVERIFY(firstDocument.is() && secondDocument.is() && firstDocument != secondDocument);
    // Untitled: the user's Save asks for a name and cannot overwrite the program's template.
    for (const auto& document : {firstDocument, secondDocument})
        QCOMPARE(toQString(Reference<css::frame::XModel>(document, UNO_QUERY_THROW)->getURL()),
                 QString());
    // The first document keeps its own order.
    QCOMPARE(readCell(firstDocument, QStringLiteral("C2")).text, QStringLiteral("Первый"));
    QCOMPARE(readCell(firstDocument, QStringLiteral("F3")).text, QStringLiteral("ИТОГО"));
    QCOMPARE(readCell(secondDocument, QStringLiteral("C2")).text, QString());
    QCOMPARE(readCell(secondDocument, QStringLiteral("F2")).text, QStringLiteral("ИТОГО"));
    QCOMPARE(readBytes(m_template), templateBytes);
}

void TestCalcExport::templateInFolderWithSpecialCharacters()
{
    const QString folder = m_folder.filePath(QStringLiteral("Мои заказы 50% #1?"));
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/xls")));
    const QString path = folder + QStringLiteral("/xls/template.xls");
    QVERIFY(QFile::copy(m_template, path));
    const TextGrid grid =
        orderGrid({{QStringLiteral("7"), QStringLiteral("Чай"), QStringLiteral("уп"),
                    QStringLiteral("1"), QStringLiteral("99"), QStringLiteral("99")}});
    exportOrderToCalc({path, &grid, QStringLiteral("99"), QStringLiteral("Я")}, {}, false,
                      m_office);
    const Reference<css::lang::XComponent> document = exportedDocument();
    QVERIFY(document.is());
    QCOMPARE(readCell(document, QStringLiteral("C2")).text, QStringLiteral("Чай"));
    QCOMPARE(readCell(document, QStringLiteral("B1")).text, QStringLiteral("Код"));
}

void TestCalcExport::missingTemplateIsNamedBeforeTheOffice()
{
    // An office that cannot be had: the message must be about the template nonetheless.
    OfficeSettings nowhere{uniquePipe("none"),
                           QStringLiteral("/nonexistent/kvaltor-soffice"),
                           {},
                           std::chrono::seconds(30)};
    const QString path = m_folder.filePath(QStringLiteral("нет/xls/template.xls"));
    const TextGrid grid = orderGrid({});
    QCOMPARE(
        errorOf([&] {
            exportOrderToCalc({path, &grid, QStringLiteral("0"), QString()}, {}, false, nowhere);
        }),
        QStringLiteral("Не найден шаблон для выгрузки в OpenOffice Calc: «%1»").arg(path));
    // A folder of that name is no template either.
    QCOMPARE(errorOf([&] { TOOCalc calc(m_folder.path(), nowhere); }),
             QStringLiteral("Не найден шаблон для выгрузки в OpenOffice Calc: «%1»")
                 .arg(m_folder.path()));
}

void TestCalcExport::unavailableOfficeGivesComServerMessage_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<int>("deadlineMs");
    // Fails at once, long before the deadline.
    QTest::newRow("office program missing")
        << QStringLiteral("/nonexistent/kvaltor-soffice") << 60000;
    // Starts, but never listens: the deadline ends the wait.
    QTest::newRow("office never answers") << QStringLiteral("true") << 1500;
    QTest::newRow("nothing to start") << QString() << 0;
}

void TestCalcExport::unavailableOfficeGivesComServerMessage()
{
    QFETCH(QString, program);
    QFETCH(int, deadlineMs);
    const OfficeSettings settings{
        uniquePipe("none"), program, {}, std::chrono::milliseconds(deadlineMs)};
    const TextGrid grid = orderGrid({});
    QCOMPARE(errorOf([&] {
                 exportOrderToCalc({m_template, &grid, QStringLiteral("0"), QString()}, {}, false,
                                   settings);
             }),
             comServerMessage);
}

// A chart under the template's name: the office opens it hidden, but as a chart, which the
// export must close again. (A text document would do as well where the office has its word
// processor; without it, the office refuses the file outright.)
void TestCalcExport::fileThatIsNoSpreadsheetIsRefusedAndClosed()
{
    const QString path = m_folder.filePath(QStringLiteral("chart/template.xls"));
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QProcess writer;
    writer.start(QStringLiteral(KVALTOR_SYSTEM_PYTHON),
                 {QStringLiteral(KVALTOR_SOURCE_DIR "/tests/tools/write_chart_document.py"), path});
    QVERIFY(writer.waitForFinished(60'000) && writer.exitCode() == 0);

    const TextGrid grid = orderGrid({});
    QCOMPARE(
        officeErrorOf([&] {
            exportOrderToCalc({path, &grid, QStringLiteral("0"), QString()}, {}, false, m_office);
        }),
        QStringLiteral("Не удалось открыть шаблон «%1» в OpenOffice Calc: файл не является "
                       "электронной таблицей")
            .arg(path));
    // Nothing hidden is left behind in the office.
    QCOMPARE(openDocuments().size(), m_before.size());
}

void TestCalcExport::failedCellWriteNamesTheCell()
{
    TOOCalc calc(m_template, m_office);
    QVERIFY(calc.sheet().is());
    // The office says no more than where in its sources it refused.
    QCOMPARE(officeErrorOf([&] { calc.SetCellText(QStringLiteral("B0"), QStringLiteral("x")); }),
             QStringLiteral("Не удалось записать ячейку B0 в OpenOffice Calc: ошибка OpenOffice "
                            "Calc"));
}

// An office that is killed in the middle of an export (a crash, the user ending it): every
// later call gives a Russian message that says so, none lets the office's exception through,
// and giving up the document does not throw either.
void TestCalcExport::officeThatGoesAwayGivesRussianMessages()
{
    const QString profile = m_folder.filePath(QStringLiteral("doomed-profile"));
    QVERIFY(layOutProfile(profile));
    const OfficeSettings doomed = officeTiedToSuite(uniquePipe("doomed"), profile);
    const qint64 launcher = connectToOffice(doomed).startedProcessId;
    QVERIFY(launcher > 0);
    std::optional<TOOCalc> calc;
    calc.emplace(m_template, doomed);
    QVERIFY(calc->sheet().is());

    const TextGrid grid =
        orderGrid({{QStringLiteral("1"), QStringLiteral("Чай"), QStringLiteral("уп"),
                    QStringLiteral("1"), QStringLiteral("99"), QStringLiteral("99")}});
    bool killed = false;
    const QString exportError = officeErrorOf([&] {
        exportOrderToCalc(
            {m_template, &grid, QStringLiteral("99"), QString()},
            [&] { killed = killed || killOffice(launcher); }, false, doomed);
    });
    QVERIFY(killed);
    QCOMPARE(exportError,
             QStringLiteral("Не удалось записать ячейку A2 в OpenOffice Calc: ") + officeGone);

    const struct
    {
        QString context;
        std::function<void()> call;
    } calls[] = {
        {QStringLiteral("Не удалось выбрать лист 1 документа OpenOffice Calc"),
         [&] { calc->SelectSheet(1); }},
        {QStringLiteral("Не удалось записать ячейку B2 в OpenOffice Calc"),
         [&] { calc->SetCellText(QStringLiteral("B2"), QStringLiteral("x")); }},
        {QStringLiteral("Не удалось снять отметку об изменении документа OpenOffice Calc"),
         [&] { calc->ClearModified(); }},
        {QStringLiteral("Не удалось показать окно OpenOffice Calc"),
         [&] { calc->SetVisible(true); }},
        {QStringLiteral("Не удалось открыть шаблон «%1» в OpenOffice Calc").arg(m_template),
         [&] { calc->OpenDocument(m_template); }},
    };
    for (const auto& [context, call] : calls)
        QCOMPARE(officeErrorOf(call), context + QStringLiteral(": ") + officeGone);
    QCOMPARE(officeErrorOf([&] { calc->CloseHiddenDocument(); }), QString());
    QVERIFY(!calc->document().is());
    calc.reset();
}

// The suite's office has no screen, like one left running headless on the user's pipe: told to
// show the filled document, the export says that nothing can be shown, and leaves nothing hidden
// behind in the office, which stays usable.
void TestCalcExport::officeWithoutScreenSaysSoAndClosesTheDocument()
{
    const QString cannotShow = QStringLiteral(
        "Не удалось показать окно OpenOffice Calc: программа работает без окон (запущена без "
        "экрана или установлена без графической части), и выгруженный заказ на экране не "
        "появится. Документ закрыт. Завершите эту копию OpenOffice Calc или установите его "
        "полную версию и выгрузите заказ снова.");
    const TextGrid grid =
        orderGrid({{QStringLiteral("7"), QStringLiteral("Чай"), QStringLiteral("уп"),
                    QStringLiteral("1"), QStringLiteral("99"), QStringLiteral("99")}});
    int linesReported = 0;
    QCOMPARE(officeErrorOf([&] {
                 exportOrderToCalc(
                     {m_template, &grid, QStringLiteral("99"), QStringLiteral("Я")},
                     [&] { ++linesReported; }, true, m_office);
             }),
             cannotShow);
    QCOMPARE(linesReported, 1);
    QCOMPARE(openDocuments().size(), m_before.size());

    TOOCalc calc(m_template, m_office);
    QVERIFY(calc.document().is());
    QCOMPARE(officeErrorOf([&] { calc.SetVisible(true); }), cannotShow);
    QVERIFY(!calc.document().is());
    QVERIFY(!calc.isVisible());
    QCOMPARE(openDocuments().size(), m_before.size());

    exportOrderToCalc({m_template, &grid, QStringLiteral("99"), QStringLiteral("Я")}, {}, false,
                      m_office);
    QCOMPARE(readCell(exportedDocument(), QStringLiteral("C2")).text, QStringLiteral("Чай"));
}

QTEST_GUILESS_MAIN(TestCalcExport)
#include "tst_calc_export.moc"
