/*
 * Builds the HTML order document from small grids and compares it line by line with text put
 * together by local helpers. Each test fills a source, hands it to BuildOrderHtml() with a list
 * that receives the lines, and checks positions worked out from the layout: three opening lines,
 * then for a grid row its opening tag, cells and closing tag, then the total row and two closing
 * tags. The last test also writes the lines to disk and checks the encoded bytes. The tests share
 * constants and helpers but no changing state, so none depends on another having run.
 */
#include "order/OrderDocument.h"
#include "order/OrderGrid.h"
#include "platform/LocaleFormat.h"
#include "platform/TextCodec.h"
#include "support/TestFiles.h"

#include <QTemporaryDir>
#include <QTest>

using namespace kv;

namespace {

const QDateTime kBuiltAt(QDate(2026, 12, 21), QTime(9, 5, 7));

// The values are positional, so they must follow the member order of OrderDocumentSource. 17 is
// the row height that cellLine() expects in each cell.
OrderDocumentSource sourceOf(const TextGrid& cells, const QString& total)
{
    return {cells,
            orderColumnWidths(),
            17,
            QStringLiteral("ООО «Ромашка»"),
            QStringLiteral("Орвенди"),
            total,
            kBuiltAt};
}

// The text goes in with the last arg(), so a sequence such as %1 inside it is not taken for a
// placeholder.
QString cellLine(int width, const QString& text)
{
    return QStringLiteral(
               R"(    <td width="%1" height="17"><font color="#000000" face="Arial">%2</font></td>)")
        .arg(width)
        .arg(text);
}

// Date and time pass through the program's own formatters, so the expected text follows the
// default locale. What is compared is their place in the line, not their format.
QString heading(const QString& organisation, const QString& region)
{
    return QStringLiteral("<body><b>") + organisation + QStringLiteral(" | ") + region +
           QStringLiteral(" | ") + formatShortDate(kBuiltAt.date()) + QStringLiteral(" | ") +
           formatLongTime(kBuiltAt.time()) + QStringLiteral("</b>");
}

// Gives eight lines: the opening tag, six cells and the closing tag. Titles are looked up by the
// index of the width, so there must be at least as many titles as widths.
QStringList headerRow()
{
    QStringList lines{QStringLiteral("  <tr>")};
    const QList<int> widths = orderColumnWidths();
    const QStringList titles = orderColumnTitles();
    for (int column = 0; column < widths.size(); ++column)
        lines.append(cellLine(widths.at(column), titles.at(column)));
    lines.append(QStringLiteral("</tr>"));
    return lines;
}

const QString kTableStart =
    QStringLiteral(R"( <table style="text-align: left; width: 100%;" border="1">)");

// Five empty cells push the total into the sixth column. The same line closes the table.
QString totalRow(const QString& total)
{
    return QStringLiteral("  <tr><td></td><td></td><td></td><td></td><td></td><td><b>") + total +
           QStringLiteral("</b></td></tr></table>");
}

} // namespace

class OrderDocumentTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void emptyOrder();
    void twoLinesWithMarkupCharacters();
    void otherGridShapes_data();
    void otherGridShapes();
    void buildingAgainReplacesTheLines();
    void fileIsWindows1251WithCrLf();
};

void OrderDocumentTest::emptyOrder()
{
    QStringList lines;
    BuildOrderHtml(sourceOf(emptyOrderGrid(), QStringLiteral("0")), lines);

    QStringList expected{QStringLiteral("<html> "),
                         heading(QStringLiteral("ООО «Ромашка»"), QStringLiteral("Орвенди")),
                         kTableStart};
    expected += headerRow();
    expected +=
        {totalRow(QStringLiteral("0")), QStringLiteral("</body>"), QStringLiteral("</html>")};
    // 3 opening lines, 8 for the titles, which are the grid's one row in an empty order, 1 total
    // row and 2 closing tags make 14.
    QCOMPARE(lines.size(), 14);
    QCOMPARE(lines, expected);
    // Spelled out in full, so that a mistake made alike in cellLine() and in the document would
    // still show. Index 4 is the first cell, after 3 opening lines and the row's tag.
    QCOMPARE(
        lines.at(4),
        QStringLiteral(
            R"(    <td width="93" height="17"><font color="#000000" face="Arial">Штрих-Код</font></td>)"));
}

void OrderDocumentTest::twoLinesWithMarkupCharacters()
{
    TextGrid cells = emptyOrderGrid();
    cells.appendRow({QStringLiteral("0012"), QStringLiteral("Болт & гайка <М8>"),
                     QStringLiteral("шт"), QStringLiteral("3"), QStringLiteral("1,5"),
                     QStringLiteral("4,5")});
    // A line whose unit is empty: its cell shows one blank.
    cells.appendRow({QStringLiteral("777"), QStringLiteral("Шайба"), QString(),
                     QStringLiteral("10"), QStringLiteral("0,1"), QStringLiteral("1")});
    OrderDocumentSource source = sourceOf(cells, QStringLiteral("5,5"));
    source.organisation = QStringLiteral("ИП <Иванов> & сыновья");

    QStringList lines;
    BuildOrderHtml(source, lines);

    // Three grid rows, titles included, take 8 lines each: 6 + 24 = 30.
    QCOMPARE(lines.size(), 6 + 3 * 8);
    QCOMPARE(lines.at(1),
             heading(QStringLiteral("ИП <Иванов> & сыновья"), QStringLiteral("Орвенди")));
    QCOMPARE(lines.mid(3, 8), headerRow());
    const QStringList first{
        QStringLiteral("  <tr>"),
        cellLine(93, QStringLiteral("0012")),
        cellLine(431, QStringLiteral("Болт & гайка <М8>")),
        cellLine(50, QStringLiteral("шт")),
        cellLine(50, QStringLiteral("3")),
        cellLine(50, QStringLiteral("1,5")),
        cellLine(50, QStringLiteral("4,5")),
        QStringLiteral("</tr>"),
    };
    QCOMPARE(lines.mid(11, 8), first);
    // The grid rows start at 3, 11 and 19. The third cell of the last one is at 19 + 1 + 2 = 22.
    QCOMPARE(lines.at(22), cellLine(50, QStringLiteral(" ")));
    QCOMPARE(lines.at(27), totalRow(QStringLiteral("5,5")));
    QCOMPARE(lines.mid(28), QStringList({QStringLiteral("</body>"), QStringLiteral("</html>")}));
}

void OrderDocumentTest::otherGridShapes_data()
{
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    // By the formula in the test, these shapes give 6 + 2 * 3 = 12 lines, 6 + 3 * 10 = 36 lines,
    // and just the 6 fixed ones.
    QTest::newRow("one column") << 1 << 2;
    QTest::newRow("eight columns") << 8 << 3;
    QTest::newRow("no rows") << 6 << 0;
}

// Widths and height repeat on every row, and the total row keeps its six cells.
void OrderDocumentTest::otherGridShapes()
{
    QFETCH(int, columns);
    QFETCH(int, rows);
    QList<int> widths;
    // Each column gets its own width, so a cell that took its neighbour's would show.
    for (int column = 0; column < columns; ++column)
        widths.append(40 + column);
    const OrderDocumentSource source{TextGrid(columns, rows), widths,  17, {}, {},
                                     QStringLiteral("0"),     kBuiltAt};
    QStringList lines;
    BuildOrderHtml(source, lines);

    QCOMPARE(lines.size(), 6 + rows * (columns + 2));
    for (int row = 0; row < rows; ++row) {
        const int first = 3 + row * (columns + 2);
        QCOMPARE(lines.at(first), QStringLiteral("  <tr>"));
        for (int column = 0; column < columns; ++column)
            QCOMPARE(lines.at(first + 1 + column), cellLine(40 + column, QStringLiteral(" ")));
        QCOMPARE(lines.at(first + 1 + columns), QStringLiteral("</tr>"));
    }
    QCOMPARE(lines.at(lines.size() - 3), totalRow(QStringLiteral("0")));
}

void OrderDocumentTest::buildingAgainReplacesTheLines()
{
    // The list is purely an output: text already in it must go, be it foreign or an earlier
    // document. The first line is checked too, because two equal results could both still begin
    // with the left-over text.
    QStringList lines{QStringLiteral("left over")};
    BuildOrderHtml(sourceOf(emptyOrderGrid(), QStringLiteral("0")), lines);
    const QStringList once = lines;
    BuildOrderHtml(sourceOf(emptyOrderGrid(), QStringLiteral("0")), lines);
    QCOMPARE(lines, once);
    QCOMPARE(lines.first(), QStringLiteral("<html> "));
}

void OrderDocumentTest::fileIsWindows1251WithCrLf()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QString::fromLatin1(kOrderDocumentFile));
    // The old content holds five line ends, which would raise the counts below above 14 if the
    // writer appended.
    test::writeBytes(path, QByteArrayLiteral("an older, longer document\r\n\r\n\r\n\r\n\r\n"));
    QStringList lines;
    BuildOrderHtml(sourceOf(emptyOrderGrid(), QStringLiteral("0")), lines);
    writeLinesCp1251(path, lines);

    const QByteArray bytes = test::readBytes(path);
    QVERIFY(bytes.startsWith(
        "<html> \r\n<body><b>\xce\xce\xce \xab\xd0\xee\xec\xe0\xf8\xea\xe0\xbb | "));
    QVERIFY(bytes.endsWith("</body>\r\n</html>\r\n"));
    QCOMPARE(bytes.count("\r\n"), 14);
    // Equal counts prove that no line feed stands without its carriage return.
    QCOMPARE(bytes.count('\n'), 14);
    QVERIFY(bytes.contains("face=\"Arial\">\xd8\xf2\xf0\xe8\xf5-\xca\xee\xe4</font>"));
}

QTEST_GUILESS_MAIN(OrderDocumentTest)
#include "tst_order_document.moc"
