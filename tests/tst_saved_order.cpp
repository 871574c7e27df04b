// The saved order on disk: temp.zak and its total in key.sir as saveOrder writes them, when
// the system refuses one of the writes, and when the saving process is killed part-way.

#include "config/Configuration.h"
#include "config/IniFile.h"
#include "order/OrderGrid.h"
#include "order/SavedOrder.h"
#include "platform/Error.h"
#include "platform/TextCodec.h"
#include "support/SavedOrderFixture.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QLocale>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <sys/stat.h>

using namespace kv;
using namespace kv::test;

namespace {

// A data folder as the program has it: the path ends with '/'.
class DataFolder
{
public:
    DataFolder() { QVERIFY(m_folder.isValid()); }

    QString dataDir() const { return m_folder.path() + QLatin1Char('/'); }
    QString file(const QString& name) const { return dataDir() + name; }
    QString order() const { return file(QStringLiteral("temp.zak")); }
    QString profile() const { return file(QStringLiteral("key.sir")); }
    QStringList entries() const
    {
        return QDir(m_folder.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDir::Name);
    }

private:
    QTemporaryDir m_folder;
};

bool setMode(const QString& path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// The number of lines when every line ends with CR LF and nothing else breaks a line, else -1.
qsizetype crLfLineCount(const QByteArray& bytes)
{
    qsizetype lines = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes.at(i) == '\r') {
            if (i + 1 == bytes.size() || bytes.at(i + 1) != '\n')
                return -1;
            ++i;
            ++lines;
        } else if (bytes.at(i) == '\n') {
            return -1;
        }
    }
    return bytes.isEmpty() || bytes.endsWith("\r\n") ? lines : -1;
}

// Empty when the grids are equal; else where they first differ.
QString firstDifference(const TextGrid& actual, const TextGrid& expected)
{
    if (actual.columnCount() != expected.columnCount() || actual.rowCount() != expected.rowCount())
        return QStringLiteral("%1 × %2 cells instead of %3 × %4")
            .arg(actual.columnCount())
            .arg(actual.rowCount())
            .arg(expected.columnCount())
            .arg(expected.rowCount());
    for (int column = 0; column < expected.columnCount(); ++column) {
        for (int row = 0; row < expected.rowCount(); ++row) {
            if (actual.cell(column, row) != expected.cell(column, row))
                return QStringLiteral("cell (%1, %2): «%3» instead of «%4»")
                    .arg(column)
                    .arg(row)
                    .arg(actual.cell(column, row), expected.cell(column, row));
        }
    }
    return {};
}

// The titles as Windows-1251 lines, written out by hand so that the encoder is not checked
// against itself.
const QByteArray kTitleLines[kOrderColumnCount] = {
    QByteArrayLiteral("\xD8\xF2\xF0\xE8\xF5-\xCA\xEE\xE4\r\n"),                // Штрих-Код
    QByteArrayLiteral("\xCD\xE0\xE8\xEC\xE5\xED\xEE\xE2\xE0\xED\xE8\xE5\r\n"), // Наименование
    QByteArrayLiteral("\xC5\xE4\r\n"),                                         // Ед
    QByteArrayLiteral("\xCA\xEE\xEB-\xE2\xEE\r\n"),                            // Кол-во
    QByteArrayLiteral("\xD6\xE5\xED\xE0\r\n"),                                 // Цена
    QByteArrayLiteral("\xD1\xF3\xEC\xEC\xE0\r\n"),                             // Сумма
};

QByteArray oneLineOrderBytes()
{
    const QByteArray line[kOrderColumnCount] = {
        "2612\r\n",
        "\xC1\xF3\xEC\xE0\xE3\xE0 \xC0"
        "4\r\n",            // Бумага А4
        "\xEF\xE0\xF7\r\n", // пач
        "2\r\n",
        "150,5\r\n",
        "301\r\n",
    };
    QByteArray bytes = "6\r\n2\r\n";
    for (int column = 0; column < kOrderColumnCount; ++column)
        bytes += kTitleLines[column] + line[column];
    return bytes;
}

QByteArray emptyOrderBytes()
{
    QByteArray bytes = "6\r\n1\r\n";
    for (const QByteArray& title : kTitleLines)
        bytes += title;
    return bytes;
}

const QString kTemporaryFile = QStringLiteral(R"(^(key\.sir|temp\.zak)\.tmp-.{6}$)");

// What is wrong with the folder after the writer was killed; empty when nothing. The names
// of the temporary files seen before are in leftovers; a new one is added there.
QString problemAfterKill(const DataFolder& folder, QStringList& leftovers)
{
    TextGrid order;
    try {
        order = loadSavedOrder(folder.order());
    } catch (const Error& error) {
        return error.message();
    }
    const int lines = order.rowCount() - 1;
    if (lines < 1 || lines > kMaxGeneratedLines)
        return QStringLiteral("an order of %1 lines").arg(lines);
    const QString difference = firstDifference(order, generatedOrder(lines));
    if (!difference.isEmpty())
        return QStringLiteral("order of %1 lines: %2").arg(lines).arg(difference);
    const qsizetype fileLines = crLfLineCount(readBytes(folder.order()));
    if (fileLines != 2 + kOrderColumnCount * (lines + 1))
        return QStringLiteral("order of %1 lines in a file of %2 lines").arg(lines).arg(fileLines);

    // key.sir is written first: it holds the total of this order or of the one being saved.
    const QString total = ini::readValue(folder.profile(), QStringLiteral("Works"),
                                         QStringLiteral("SumCol"), QString());
    bool isNumber = false;
    QLocale(QLocale::Russian, QLocale::Russia).toDouble(total, &isNumber);
    if (!isNumber)
        return QStringLiteral("SumCol «%1» is not a number").arg(total);
    if (total != generatedTotal(lines) && total != generatedTotal(nextGeneratedSize(lines)))
        return QStringLiteral("SumCol %1 beside an order of %2 lines").arg(total).arg(lines);

    int added = 0;
    static const QRegularExpression temporary(kTemporaryFile);
    for (const QString& entry : folder.entries()) {
        if (entry == QLatin1String("key.sir") || entry == QLatin1String("temp.zak") ||
            leftovers.contains(entry))
            continue;
        if (!temporary.match(entry).hasMatch())
            return QStringLiteral("stray file %1").arg(entry);
        leftovers.append(entry);
        ++added;
    }
    if (added > 1)
        return QStringLiteral("%1 temporary files from one killed save").arg(added);
    return {};
}

} // namespace

class SavedOrderTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void savesOrderAndTotal_data();
    void savesOrderAndTotal();
    void roundTrip_data();
    void roundTrip();
    void refusedWriteKeepsTheOrder_data();
    void refusedWriteKeepsTheOrder();
    void killedWriterLeavesACompleteOrder();
};

void SavedOrderTest::savesOrderAndTotal_data()
{
    QTest::addColumn<TextGrid>("grid");
    QTest::addColumn<QString>("total");
    QTest::addColumn<QByteArray>("orderFile");
    QTest::addColumn<QByteArray>("profileBefore"); // null: no key.sir yet
    QTest::addColumn<QByteArray>("profileAfter");

    const QByteArray profile = "[Options]\r\nOrg=000123\r\nCol=Price03\r\n";
    QTest::newRow("one line, no key.sir yet")
        << orderWithOneLine() << QStringLiteral("301") << oneLineOrderBytes() << QByteArray()
        << QByteArray("[Works]\r\nSumCol=301\r\n");
    QTest::newRow("one line, key.sir without [Works]")
        << orderWithOneLine() << QStringLiteral("301") << oneLineOrderBytes() << profile
        << profile + "[Works]\r\nSumCol=301\r\n";
    // The total replaces the old one where it stands; the rest of key.sir is the user's.
    QTest::newRow("empty order, SumCol there")
        << emptyOrderGrid() << QStringLiteral("0") << emptyOrderBytes()
        << profile + "[Works]\r\nSumCol=301\r\nLast=1\n[Net]\r\nx=1"
        << profile + "[Works]\r\nSumCol=0\r\nLast=1\n[Net]\r\nx=1";
}

void SavedOrderTest::savesOrderAndTotal()
{
    QFETCH(TextGrid, grid);
    QFETCH(QString, total);
    QFETCH(QByteArray, orderFile);
    QFETCH(QByteArray, profileBefore);
    QFETCH(QByteArray, profileAfter);
    DataFolder folder;
    if (!profileBefore.isNull())
        writeBytes(folder.profile(), profileBefore);

    saveOrder(folder.dataDir(), grid, total);

    QCOMPARE(readBytes(folder.order()), orderFile);
    QCOMPARE(readBytes(folder.profile()), profileAfter);
    QCOMPARE(readSavedTotal(folder.dataDir()), total);
    QCOMPARE(folder.entries(), (QStringList{"key.sir", "temp.zak"}));
    const QString difference = firstDifference(loadSavedOrder(folder.order()), grid);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void SavedOrderTest::roundTrip_data()
{
    QTest::addColumn<int>("lines");
    QTest::newRow("titles only") << 0;
    QTest::newRow("1 line") << 1;
    QTest::newRow("250 lines") << 250;
    QTest::newRow("3000 lines") << 3000;
}

// Every cell comes back as it was, over a larger order saved before it.
void SavedOrderTest::roundTrip()
{
    QFETCH(int, lines);
    DataFolder folder;
    saveOrder(folder.dataDir(), generatedOrder(lines + 40), generatedTotal(lines + 40));
    const TextGrid order = generatedOrder(lines);

    saveOrder(folder.dataDir(), order, generatedTotal(lines));

    const QByteArray bytes = readBytes(folder.order());
    QCOMPARE(crLfLineCount(bytes), 2 + kOrderColumnCount * (lines + 1));
    QVERIFY(bytes.startsWith("6\r\n" + QByteArray::number(lines + 1) + "\r\n"));
    if (lines >= 5) // "  Ёлка №5 «ёжик» <n>  " in Windows-1251, blanks kept
        QVERIFY(bytes.contains("\r\n  \xA8\xEB\xEA\xE0 \xB9"
                               "5 \xAB\xB8\xE6\xE8\xEA\xBB " +
                               QByteArray::number(lines) + "  \r\n"));
    const QString difference = firstDifference(loadSavedOrder(folder.order()), order);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    QCOMPARE(readSavedTotal(folder.dataDir()), generatedTotal(lines));
    QCOMPARE(folder.entries(), (QStringList{"key.sir", "temp.zak"}));
}

void SavedOrderTest::refusedWriteKeepsTheOrder_data()
{
    QTest::addColumn<QString>("readOnly");
    QTest::addColumn<bool>("totalWritten");
    // The total goes first, so a refused key.sir stops the save before temp.zak.
    QTest::newRow("key.sir read-only") << QStringLiteral("key.sir") << false;
    QTest::newRow("temp.zak read-only") << QStringLiteral("temp.zak") << true;
}

void SavedOrderTest::refusedWriteKeepsTheOrder()
{
    QFETCH(QString, readOnly);
    QFETCH(bool, totalWritten);
    DataFolder folder;
    saveOrder(folder.dataDir(), orderWithOneLine(), QStringLiteral("301"));
    const QByteArray oldOrder = readBytes(folder.order());
    const QByteArray oldProfile = readBytes(folder.profile());
    // The writer refuses a read-only file by its mode, so this holds for root too.
    const QString refused = folder.file(readOnly);
    QVERIFY(setMode(refused, 0444));
    const TextGrid next = generatedOrder(7);
    const TextGrid nextBefore = next;
    const QString nextTotal = generatedTotal(7);

    const QString error = errorOf([&] { saveOrder(folder.dataDir(), next, nextTotal); });

    QCOMPARE(error, QStringLiteral("Unable to write to ") + refused);
    QVERIFY(next == nextBefore);
    QCOMPARE(readBytes(folder.order()), oldOrder);
    QCOMPARE(readSavedTotal(folder.dataDir()), totalWritten ? nextTotal : QStringLiteral("301"));
    if (!totalWritten)
        QCOMPARE(readBytes(folder.profile()), oldProfile);
    QCOMPARE(folder.entries(), (QStringList{"key.sir", "temp.zak"}));
    QCOMPARE(modeOf(refused), mode_t(0444));

    // Once the file may be written again, the next save writes both.
    QVERIFY(setMode(refused, 0644));
    QCOMPARE(errorOf([&] { saveOrder(folder.dataDir(), next, nextTotal); }), QString());
    const QString difference = firstDifference(loadSavedOrder(folder.order()), next);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    QCOMPARE(readSavedTotal(folder.dataDir()), nextTotal);
}

// A writer killed at any moment leaves a complete order of one size in temp.zak and a total
// in key.sir. A killed save may leave its temporary file behind; the later runs show that it
// does not stand in the way of the next save.
void SavedOrderTest::killedWriterLeavesACompleteOrder()
{
    const QString program = QStringLiteral(KVALTOR_ORDER_SAVE_LOOP);
    QVERIFY2(QFileInfo(program).isExecutable(), qPrintable(program));
    DataFolder folder;
    QRandomGenerator random(QRandomGenerator::global()->generate());
    QStringList leftovers;
    constexpr int kRuns = 40;
    for (int run = 0; run < kRuns; ++run) {
        const int firstSize = random.bounded(1, kMaxGeneratedLines + 1);
        const int delayMs = random.bounded(2, 100);
        QProcess writer;
        writer.start(program, {folder.dataDir(), QString::number(firstSize)});
        QVERIFY2(writer.waitForStarted(10000), qPrintable(writer.errorString()));
        QVERIFY2(writer.waitForReadyRead(20000) && writer.readLine() == "saved\n",
                 writer.readAllStandardError().constData());
        QThread::msleep(static_cast<unsigned long>(delayMs));
        QVERIFY2(writer.state() == QProcess::Running, writer.readAllStandardError().constData());

        writer.kill();
        QVERIFY(writer.waitForFinished(10000));
        QCOMPARE(writer.exitStatus(), QProcess::CrashExit);

        const QString problem = problemAfterKill(folder, leftovers);
        QVERIFY2(problem.isEmpty(), qPrintable(QStringLiteral("run %1 (first size %2, killed "
                                                              "after %3 ms): %4")
                                                   .arg(run)
                                                   .arg(firstSize)
                                                   .arg(delayMs)
                                                   .arg(problem)));
    }
    qInfo("%d of %d kills left a temporary file behind", int(leftovers.size()), kRuns);
}

QTEST_GUILESS_MAIN(SavedOrderTest)
#include "tst_saved_order.moc"
