// The saved order on disk: temp.zak and its total in key.sir as saveOrder writes them, when
// the system refuses one of the writes, and when the saving process is killed part-way.

#include "config/Configuration.h"
#include "config/IniFile.h"
#include "config/ProtectedValue.h"
#include "forms/MainWindow.h"
#include "forms/MessageBox.h"
#include "forms/ProgramDialogs.h"
#include "forms/support/MessageRecorder.h"
#include "forms/support/ProgramWindows.h"
#include "order/OrderGrid.h"
#include "order/SavedOrder.h"
#include "order/TextGridModel.h"
#include "platform/Error.h"
#include "platform/TextCodec.h"
#include "support/SavedOrderFixture.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QLabel>
#include <QLocale>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>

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

// The journal a save writes before key.sir and temp.zak: the new temp.zak, then its total.
QByteArray journalOf(int lines)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("order"));
    saveGridToFile(generatedOrder(lines), path);
    return readBytes(path) + ("SumCol=" + generatedTotal(lines).toLatin1() + "\r\n");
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
    void controlCharactersInTheFileBecomeBlanks();
    void refusesOrderLargerThanAnyOrder_data();
    void refusesOrderLargerThanAnyOrder();
    void refusedWriteKeepsTheOrder_data();
    void refusedWriteKeepsTheOrder();
    void interruptedSaveIsCompleted_data();
    void interruptedSaveIsCompleted();
    void damagedJournalIsSetAside_data();
    void damagedJournalIsSetAside();
    void startCompletesAnInterruptedSave();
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

// A temp.zak that another program wrote with a TAB, a lone CR or another control character in
// a cell: the cell holds a blank in its place, and the order saves again as one line a cell.
void SavedOrderTest::controlCharactersInTheFileBecomeBlanks()
{
    const QByteArray line[kOrderColumnCount] = {
        "26\r12\r\n",
        "\xC1\xF3\xEC\xE0\xE3\xE0\t\xC0"
        "4\r\n",                    // Бумага<TAB>А4
        "\x01\xEF\xE0\xF7\x7f\r\n", // <SOH>пач<DEL>
        "2\r\n",
        "150,5\r\n",
        "301\r\n",
    };
    QByteArray bytes = "6\r\n2\r\n";
    for (int column = 0; column < kOrderColumnCount; ++column)
        bytes += kTitleLines[column] + line[column];
    DataFolder folder;
    writeBytes(folder.order(), bytes);

    TextGrid expected = orderWithOneLine();
    expected.setCell(kCodeColumn, 1, QStringLiteral("26 12"));
    expected.setCell(kUnitColumn, 1, QStringLiteral(" пач "));
    const TextGrid loaded = loadSavedOrder(folder.order());
    const QString difference = firstDifference(loaded, expected);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));

    saveOrder(folder.dataDir(), loaded, QStringLiteral("301"));
    QByteArray saved = readBytes(folder.order());
    QCOMPARE(crLfLineCount(saved), 14);
    saved.replace("\r\n", "");
    QVERIFY(std::none_of(saved.cbegin(), saved.cend(),
                         [](char c) { return uchar(c) < 0x20 || uchar(c) == 0x7f; }));
}

void SavedOrderTest::refusesOrderLargerThanAnyOrder_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("size"); // the file is padded with zeros to this size
    QTest::addColumn<QString>("reason");
    // Rows without columns once took the reader through two billion of them.
    QTest::newRow("no columns, two billion rows")
        << QByteArray("-1\r\n2147483647\r\n") << qint64(0)
        << QStringLiteral("слишком много ячеек (0 × 2147483647)");
    QTest::newRow("a million cells and a row")
        << QByteArray("1000\r\n1001\r\n") << qint64(0)
        << QStringLiteral("слишком много ячеек (1000 × 1001)");
    QTest::newRow("two billion columns") << QByteArray("2147483647\r\n1\r\n") << qint64(0)
                                         << QStringLiteral("слишком много ячеек (2147483647 × 1)");
    QTest::newRow("larger than 128 MB") << QByteArray("6\r\n2\r\n") << qint64(128 << 20) + 1
                                        << QStringLiteral("файл больше 128 МБ");
}

// A damaged temp.zak is refused at once with a message, before the reader spends time or
// memory on what its counts claim, and the grid in memory stays as it was.
void SavedOrderTest::refusesOrderLargerThanAnyOrder()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, size);
    QFETCH(QString, reason);
    DataFolder folder;
    writeBytes(folder.order(), bytes);
    if (size > 0)
        QVERIFY(QFile::resize(folder.order(), size));
    TextGrid grid = orderWithOneLine();

    QCOMPARE(errorOf([&] { loadGridFromFile(grid, folder.order()); }),
             QStringLiteral("Файл %1 повреждён: %2").arg(folder.order(), reason));
    QCOMPARE(grid, orderWithOneLine());
    QVERIFY(!errorOf([&] { loadSavedOrder(folder.order()); }).isEmpty());
}

void SavedOrderTest::refusedWriteKeepsTheOrder_data()
{
    QTest::addColumn<QString>("readOnly");
    // The total goes first, so a refused key.sir stops the save before temp.zak; a refused
    // temp.zak puts the old key.sir back, so the total never belongs to other lines.
    QTest::newRow("key.sir read-only") << QStringLiteral("key.sir");
    QTest::newRow("temp.zak read-only") << QStringLiteral("temp.zak");
}

void SavedOrderTest::refusedWriteKeepsTheOrder()
{
    QFETCH(QString, readOnly);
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

void SavedOrderTest::interruptedSaveIsCompleted_data()
{
    QTest::addColumn<bool>("orderBefore"); // a saved order was there before the killed save
    QTest::newRow("over an older order") << true;
    QTest::newRow("first save of the installation") << false;
}

// A save killed after its journal: the next start puts the journal's pair in place, whatever
// of it was written before, and clears what killed writes left.
void SavedOrderTest::interruptedSaveIsCompleted()
{
    QFETCH(bool, orderBefore);
    DataFolder folder;
    writeBytes(folder.profile(), "[Options]\r\nOrg=000123\r\n[Works]\r\nSumCol=0\r\n");
    if (orderBefore)
        saveOrder(folder.dataDir(), generatedOrder(40), generatedTotal(40));
    writeBytes(folder.file(QStringLiteral("temp.zak.jrn")), journalOf(7));
    writeBytes(folder.file(QStringLiteral("temp.zak.tmp-a1B2c3")), "6\r\n2\r\n");
    writeBytes(folder.file(QStringLiteral("key.sir.tmp-Zz9Yy8")), "[Works]\r\n");
    writeBytes(folder.file(QStringLiteral("notes.txt")), "the user's");

    QCOMPARE(errorOf([&] { completeInterruptedSave(folder.dataDir()); }), QString());

    QCOMPARE(readBytes(folder.order()),
             journalOf(7).chopped(qsizetype(sizeof "SumCol=7,25\r\n") - 1));
    QCOMPARE(readSavedTotal(folder.dataDir()), generatedTotal(7));
    QCOMPARE(ini::readValue(folder.profile(), QStringLiteral("Options"), QStringLiteral("Org"), {}),
             QStringLiteral("000123"));
    QCOMPARE(folder.entries(), (QStringList{"key.sir", "notes.txt", "temp.zak"}));
    // Nothing is left to do the next time.
    QCOMPARE(errorOf([&] { completeInterruptedSave(folder.dataDir()); }), QString());
    QCOMPARE(readSavedTotal(folder.dataDir()), generatedTotal(7));
}

void SavedOrderTest::damagedJournalIsSetAside_data()
{
    QTest::addColumn<QByteArray>("journal");
    const QByteArray whole = journalOf(3);
    const QByteArray order = whole.chopped(qsizetype(sizeof "SumCol=3,25\r\n") - 1);
    QTest::newRow("no total") << order;
    QTest::newRow("total cut short") << whole.chopped(2);
    // The reader takes missing cells as empty; the journal must still be whole.
    QTest::newRow("a line short") << order.left(order.lastIndexOf("\r\n", order.size() - 3) + 2) +
                                         "SumCol=3,25\r\n";
    QTest::newRow("a line too many") << order + "x\r\nSumCol=3,25\r\n";
    QTest::newRow("not an order") << QByteArray("5\r\n1\r\na\r\nb\r\nc\r\nd\r\ne\r\nSumCol=1\r\n");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("binary") << QByteArray("\x00\xff\r\n\x01", 5);
}

// A journal that is not what a save writes comes from outside: the old pair stays, and the
// journal is kept under another name for whoever wants to look at it.
void SavedOrderTest::damagedJournalIsSetAside()
{
    QFETCH(QByteArray, journal);
    DataFolder folder;
    saveOrder(folder.dataDir(), generatedOrder(12), generatedTotal(12));
    const QByteArray oldOrder = readBytes(folder.order());
    const QByteArray oldProfile = readBytes(folder.profile());
    writeBytes(folder.file(QStringLiteral("temp.zak.jrn")), journal);

    const QString error = errorOf([&] { completeInterruptedSave(folder.dataDir()); });

    QVERIFY2(error.startsWith(QStringLiteral("Незавершённое сохранение заказа не восстановлено")),
             qPrintable(error));
    QCOMPARE(readBytes(folder.order()), oldOrder);
    QCOMPARE(readBytes(folder.profile()), oldProfile);
    const QStringList entries = folder.entries();
    QCOMPARE(entries.size(), 3);
    QVERIFY2(entries.at(2).startsWith(QStringLiteral("temp.zak.jrn.damaged-")),
             qPrintable(entries.join(' ')));
    QVERIFY2(error.contains(entries.at(2)), qPrintable(error));
    QCOMPARE(readBytes(folder.file(entries.at(2))), journal);
}

// The program completes a save cut short before it reads the saved order: the lines and the
// total shown are the journal's, one pair.
void SavedOrderTest::startCompletesAnInterruptedSave()
{
    DataFolder folder;
    writeBytes(folder.profile(), "[Options]\r\nOrg=000123\r\nCol=Price03\r\n");
    saveOrder(folder.dataDir(), generatedOrder(40), generatedTotal(40));
    writeBytes(folder.file(QStringLiteral("temp.zak.jrn")), journalOf(7));
    QStringList messages;
    recordMessages(messages);
    const auto restoreBoxes = qScopeGuard([] { setMessageInterceptor({}); });
    SecretProtector secrets(makeFileKeyStore(folder.file(QStringLiteral("secret.key"))));

    ProgramWindows program(folder.dataDir(), secrets);

    // No price table in this folder: the only message is the one that says so.
    QCOMPARE(messages.size(), 1);
    const QString difference = firstDifference(program.form.orderGrid().grid(), generatedOrder(7));
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    QCOMPARE(program.form.Label1->text(), generatedTotal(7));
    QVERIFY(!QFile::exists(folder.file(QStringLiteral("temp.zak.jrn"))));
}

// A writer killed at any moment leaves, once the program starts again, a complete order of
// one size in temp.zak, its own total in key.sir, and no other file. The crash drill
// (tests/drills/order-kill.sh) runs the same many more times.
void SavedOrderTest::killedWriterLeavesACompleteOrder()
{
    const QString program = QStringLiteral(KVALTOR_ORDER_SAVE_LOOP);
    QVERIFY2(QFileInfo(program).isExecutable(), qPrintable(program));
    DataFolder folder;
    QRandomGenerator random(QRandomGenerator::global()->generate());
    int completed = 0;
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

        // temp.zak is whole even before the start completes the save.
        QVERIFY2(loadSavedOrder(folder.order()).rowCount() > 1, "temp.zak");
        if (QFile::exists(folder.file(QStringLiteral("temp.zak.jrn"))))
            ++completed;
        QCOMPARE(errorOf([&] { completeInterruptedSave(folder.dataDir()); }), QString());
        const QString problem = problemWithSavedOrder(folder.dataDir());
        QVERIFY2(problem.isEmpty(), qPrintable(QStringLiteral("run %1 (first size %2, killed "
                                                              "after %3 ms): %4")
                                                   .arg(run)
                                                   .arg(firstSize)
                                                   .arg(delayMs)
                                                   .arg(problem)));
    }
    qInfo("%d of %d kills left a save to complete", completed, kRuns);
}

QTEST_MAIN(SavedOrderTest)
#include "tst_saved_order.moc"
