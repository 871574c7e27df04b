/*
 * Pins down the platform helpers that the rest of the program builds on: code page conversion,
 * file writes that replace a file whole or not at all, and numbers, dates and times in the user's
 * locale. The file tests work in a temporary folder of their own and often list it afterwards, so
 * that a forgotten temporary file fails the test as surely as wrong content. The locale tests
 * change the process-wide default locale, which init() sets to Russian and cleanup() puts back
 * around each test and each data row. Failures are provoked for real, with permissions, links and
 * a file size limit.
 */
#include "platform/AtomicFile.h"
#include "platform/Error.h"
#include "platform/LocaleFormat.h"
#include "platform/QtTranslations.h"
#include "platform/TextCodec.h"

#include "support/FileSizeLimit.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <optional>
#include <sys/stat.h>

using namespace kv;
using namespace kv::test;

namespace {

// Named outright, so that results do not depend on the language of the machine running the tests.
const QLocale russian(QLocale::Russian, QLocale::Russia);
const QLocale american(QLocale::English, QLocale::UnitedStates);

// Hidden entries are included because a temporary file may start with a dot, and System because
// QDir otherwise leaves out links that lead nowhere. Sorting by name lets callers compare with a
// fixed list.
QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

// Qt Test runs the private slots as tests in the order declared. A slot ending in _data fills the
// table for its namesake, which then runs once per row.
class TestPlatform : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void cp1251RoundTripsCyrillic();
    void cp1251FileEndsEveryLineWithCrLf();
    void splitsLineEnds_data();
    void splitsLineEnds();
    void unrepresentableCharactersBecomeQuestionMarks();
    void cp866Table_data();
    void cp866Table();
    void unreadableFileIsNamed();

    void atomicWriteCreatesAndReplacesKeepingMode();
    void atomicWriteReplacesTheTargetOfALink();
    void atomicWriteRefused_data();
    void atomicWriteRefused();
    void atomicWriteThatFailsHalfwayKeepsTheOldFile();
    void streamedWriteAppearsOnlyOnCommit();
    void placementKeepsATakenName_data();
    void placementKeepsATakenName();
    void stagedCopyIsCompleteAndAppearsOnlyWhenPlaced();
    void stagedFileReplacesTheTarget();
    void failedStagingLeavesNothing_data();
    void failedStagingLeavesNothing();
    void temporaryNames_data();
    void temporaryNames();

    void formatsNumbers_data();
    void formatsNumbers();
    void numbersRoundTrip_data();
    void numbersRoundTrip();
    void parsesNumbers_data();
    void parsesNumbers();
    void rejectsNonNumbers_data();
    void rejectsNonNumbers();
    void parsesIntegers_data();
    void parsesIntegers();
    void rejectsNonIntegers_data();
    void rejectsNonIntegers();
    void shortDatesRoundTrip_data();
    void shortDatesRoundTrip();
    void rejectsBadDates();
    void formatsLongTime_data();
    void formatsLongTime();

private:
    // The default locale found by init(), kept until cleanup() restores it.
    QLocale m_startLocale;
};

void TestPlatform::init()
{
    m_startLocale = QLocale();
    // Tests that set no locale of their own, such as the integer and bad date ones, rely on this
    // default.
    QLocale::setDefault(russian);
}

void TestPlatform::cleanup()
{
    QLocale::setDefault(m_startLocale);
}

void TestPlatform::cp1251RoundTripsCyrillic()
{
    const QString text = QStringLiteral("Ёлка ёжик №5 АЯая «кавычки» — €");
    const QByteArray bytes = encodeText(text);
    // Equal sizes mean one byte per character, which is why the offsets below can be counted in
    // the text itself.
    QCOMPARE(bytes.size(), text.size());
    QCOMPARE(bytes.left(4), QByteArray("\xA8\xEB\xEA\xE0"));
    // The literal is split because a hex escape takes in every hex digit that follows: written
    // together, the 5 would become part of the escape.
    QCOMPARE(bytes.mid(10, 2), QByteArray("\xB9"
                                          "5"));
    QCOMPARE(bytes.mid(13, 4), QByteArray("\xC0\xDF\xE0\xFF"));
    QCOMPARE(decodeText(bytes), text);

    // Every byte decodes to a character that encodes back to it.
    QByteArray all(256, Qt::Uninitialized);
    for (int byte = 0; byte < 256; ++byte)
        all[byte] = static_cast<char>(byte);
    // This includes 0x98, to which Windows-1251 assigns no character: it must still decode to
    // something distinct, or a file read and written again would change.
    QCOMPARE(encodeText(decodeText(all)), all);
}

void TestPlatform::cp1251FileEndsEveryLineWithCrLf()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("temp.zak"));
    const QStringList lines{QStringLiteral("Код"), QString(), QStringLiteral("ёж")};
    writeLinesCp1251(path, lines);
    // The blank line in the middle leaves two line ends in a row, and the last line gets its own
    // as well. Reading back must not turn that final line end into a fourth, empty line.
    QCOMPARE(readBytes(path), QByteArray("\xCA\xEE\xE4\r\n\r\n\xB8\xE6\r\n"));
    QCOMPARE(readLinesCp1251(path), lines);
}

void TestPlatform::splitsLineEnds_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines");
    // An empty file has no lines at all, not one blank line.
    QTest::newRow("empty") << QByteArray() << QStringList();
    QTest::newRow("LF only") << QByteArray("a\nb\n") << QStringList{"a", "b"};
    // Both kinds of line end may occur in one file, and a last line without any still counts.
    QTest::newRow("mixed") << QByteArray("a\r\nb\nc") << QStringList{"a", "b", "c"};
    QTest::newRow("blank lines kept") << QByteArray("a\r\n\r\n\n") << QStringList{"a", "", ""};
    // A carriage return ends a line only together with a line feed; alone it is part of the text.
    QTest::newRow("lone CR stays") << QByteArray("a\rb\r\n") << QStringList{"a\rb"};
    QTest::newRow("cyrillic") << QByteArray("\xDF\r\n\xB8") << QStringList{"Я", "ё"};
}

void TestPlatform::splitsLineEnds()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, lines);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("news.spr"));
    writeBytes(path, bytes);
    QCOMPARE(readLinesCp1251(path), lines);
}

void TestPlatform::unrepresentableCharactersBecomeQuestionMarks()
{
    // The emoji takes two QChars, a surrogate pair, yet must give one question mark, not two.
    QCOMPARE(encodeText(QStringLiteral("a日b😀c")), QByteArray("a?b?c"));
    // The euro sign exists in Windows-1251 but not in code page 866, so the answer depends on the
    // page asked for.
    QCOMPARE(encodeText(QStringLiteral("€日"), CodePage::Dos866), QByteArray("??"));
}

void TestPlatform::cp866Table_data()
{
    QTest::addColumn<int>("byte");
    QTest::addColumn<QString>("character");
    // The rows sit at the edges of the letter ranges. Small letters are in two pieces, 0xA0 to
    // 0xAF and 0xE0 to 0xEF, with box drawing between them, so one offset for the whole alphabet
    // would fail from р on.
    QTest::newRow("А") << 0x80 << QStringLiteral("А");
    QTest::newRow("Я") << 0x9F << QStringLiteral("Я");
    QTest::newRow("а") << 0xA0 << QStringLiteral("а");
    QTest::newRow("п") << 0xAF << QStringLiteral("п");
    QTest::newRow("р") << 0xE0 << QStringLiteral("р");
    QTest::newRow("я") << 0xEF << QStringLiteral("я");
    QTest::newRow("Ё") << 0xF0 << QStringLiteral("Ё");
    QTest::newRow("ё") << 0xF1 << QStringLiteral("ё");
    QTest::newRow("№") << 0xFC << QStringLiteral("№");
    QTest::newRow("box drawing") << 0xB0 << QStringLiteral("░");
}

void TestPlatform::cp866Table()
{
    QFETCH(int, byte);
    QFETCH(QString, character);
    // The table is checked by its byte and the encoder by its character, so the two directions
    // cannot drift apart.
    QCOMPARE(QString(QChar(codePageTable(CodePage::Dos866)[static_cast<size_t>(byte)])), character);
    QCOMPARE(encodeText(character, CodePage::Dos866), QByteArray(1, static_cast<char>(byte)));
}

void TestPlatform::unreadableFileIsNamed()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("missing.ini"));
    // The system's reason comes in the user's language too, from Qt's translations.
    QVERIFY(installQtTranslations(*QCoreApplication::instance()));
    const QString message = errorOf([&] { readLinesCp1251(path); });
    const QString prefix =
        QStringLiteral("Не удалось прочитать файл ") + path + QStringLiteral(": ");
    QVERIFY2(message.startsWith(prefix), qPrintable(message));
    const QString reason = message.mid(prefix.size());
    // The wording belongs to the translations, so just its script is checked: a Cyrillic first
    // letter shows that the reason was translated.
    QVERIFY2(!reason.isEmpty() && reason.at(0).script() == QChar::Script_Cyrillic,
             qPrintable(message));
}

void TestPlatform::atomicWriteCreatesAndReplacesKeepingMode()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("settings.ini"));

    writeFileAtomically(path, "first");
    QCOMPARE(readBytes(path), QByteArray("first"));
    // A mode that a new file is unlikely to get by itself, so that finding it after the next write
    // proves it was carried over.
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0640) == 0);

    writeFileAtomically(path, "second, longer");
    QCOMPARE(readBytes(path), QByteArray("second, longer"));
    QCOMPARE(modeOf(path), mode_t(0640));
    // Empty content is a valid write and leaves an empty file, not the old one.
    writeFileAtomically(path, QByteArray());
    QCOMPARE(readBytes(path), QByteArray());
    QCOMPARE(entriesOf(folder.path()), QStringList{"settings.ini"});
}

void TestPlatform::atomicWriteReplacesTheTargetOfALink()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString target = folder.filePath(QStringLiteral("real.ini"));
    const QString link = folder.filePath(QStringLiteral("key.sir"));
    writeBytes(target, "old");
    QVERIFY(QFile::link(target, link));

    // Renaming a new file over the link would turn the link into a plain file and leave the real
    // one old. The write has to follow the link first.
    writeFileAtomically(link, "new");
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(readBytes(target), QByteArray("new"));
    QCOMPARE(entriesOf(folder.path()), (QStringList{"key.sir", "real.ini"}));
}

void TestPlatform::atomicWriteRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("entries");
    // A rename needs write permission on the folder, not on the file it replaces. Refusing a
    // read-only file therefore takes a check of its own.
    QTest::newRow("read-only file") << "dp.spr" << QStringList{"dp.spr", "xls"};
    QTest::newRow("folder missing") << "absent/dp.spr" << QStringList{"dp.spr", "xls"};
    QTest::newRow("target is a folder") << "xls" << QStringList{"dp.spr", "xls"};
    QTest::newRow("folder is a file") << "dp.spr/x" << QStringList{"dp.spr", "xls"};
}

void TestPlatform::atomicWriteRefused()
{
    QFETCH(QString, name);
    QFETCH(QStringList, entries);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString readOnly = folder.filePath(QStringLiteral("dp.spr"));
    writeBytes(readOnly, "kept");
    QVERIFY(::chmod(QFile::encodeName(readOnly).constData(), 0444) == 0);
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("xls")));

    const QString path = folder.filePath(name);
    // All four rows give the same message, with the path as the caller passed it.
    QCOMPARE(errorOf([&] { writeFileAtomically(path, "new"); }),
             QStringLiteral("Unable to write to ") + path);
    QCOMPARE(readBytes(readOnly), QByteArray("kept"));
    QCOMPARE(entriesOf(folder.path()), entries);
    // When the target is a folder, a temporary file could also have been left inside it.
    QVERIFY(entriesOf(folder.filePath(QStringLiteral("xls"))).isEmpty());
}

void TestPlatform::atomicWriteThatFailsHalfwayKeepsTheOldFile()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("temp.zak"));
    writeBytes(path, "old order");

    // A file size limit makes the write fail part-way, as a full disk would.
    QString error;
    {
        // 10000 bytes against a limit of 4096 stop the write after it has begun. The block ends
        // the limit's lifetime before the checks below run.
        const test::FileSizeLimit limit(4096);
        error = errorOf([&] { writeFileAtomically(path, QByteArray(10000, 'x')); });
    }

    QCOMPARE(error, QStringLiteral("Превышен допустимый для пользователя размер файла: файл ") +
                        path + QStringLiteral(" не записан."));
    QCOMPARE(readBytes(path), QByteArray("old order"));
    QCOMPARE(entriesOf(folder.path()), QStringList{"temp.zak"});
}

void TestPlatform::streamedWriteAppearsOnlyOnCommit()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("price.dbf"));
    writeBytes(path, "old table");
    {
        // Abandoned part-way, as when the producer of the bytes throws.
        AtomicFileWriter writer(path);
        // No commit() follows, so the end of the block destroys the writer, which must remove what
        // it wrote and leave the target alone.
        writer.write("new ");
    }
    QCOMPARE(readBytes(path), QByteArray("old table"));
    QCOMPARE(entriesOf(folder.path()), QStringList{"price.dbf"});

    AtomicFileWriter writer(path);
    writer.write("new ");
    writer.write("table");
    // Until commit() the target keeps its old bytes, however much has been written.
    QCOMPARE(readBytes(path), QByteArray("old table"));
    writer.commit();
    QCOMPARE(readBytes(path), QByteArray("new table"));
    // The writer is still alive here, so it is commit() and not the destructor that must have left
    // no temporary file.
    QCOMPARE(entriesOf(folder.path()), QStringList{"price.dbf"});
}

void TestPlatform::placementKeepsATakenName_data()
{
    QTest::addColumn<bool>("taken");
    QTest::addColumn<bool>("danglingLink");
    QTest::newRow("free name") << false << false;
    QTest::newRow("file there") << true << false;
    // An existence test follows links and would call this name free, although something is there
    // that must not be replaced.
    QTest::newRow("link to nowhere") << true << true;
}

void TestPlatform::placementKeepsATakenName()
{
    QFETCH(bool, taken);
    QFETCH(bool, danglingLink);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString finished = folder.filePath(QStringLiteral(".staged.xlsx"));
    const QString target = folder.filePath(QStringLiteral("Заказ.xlsx"));
    writeBytes(finished, "new export");
    if (danglingLink)
        QVERIFY(QFile::link(folder.filePath(QStringLiteral("nowhere")), target));
    else if (taken)
        writeBytes(target, "earlier export");

    // A taken name is reported by returning false, not by an error.
    QCOMPARE(placeWithoutReplacing(finished, target), !taken);
    if (taken) {
        // On refusal the finished file stays under its own name, so the caller can try another
        // one. A StagedFile differs: it removes its file if it was never placed.
        QCOMPARE(readBytes(finished), QByteArray("new export"));
        if (danglingLink)
            QVERIFY(QFileInfo(target).isSymLink());
        else
            QCOMPARE(readBytes(target), QByteArray("earlier export"));
    } else {
        QVERIFY(!QFileInfo::exists(finished));
        QCOMPARE(readBytes(target), QByteArray("new export"));
    }
}

void TestPlatform::stagedCopyIsCompleteAndAppearsOnlyWhenPlaced()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("user")));
    const QString source = folder.filePath(QStringLiteral("price.dbf"));
    const QString target = folder.filePath(QStringLiteral("user/price.dbf"));
    // Larger than one read, and not a multiple of it.
    QByteArray table;
    // Counting upwards gives text that does not repeat from block to block, so a block lost,
    // doubled or out of order would show.
    for (int i = 0; table.size() < 200'001; ++i)
        table += QByteArray::number(i) + ' ';
    writeBytes(source, table);
    {
        // Never placed, so the staged file must vanish with this object at the end of the block.
        const StagedFile abandoned = copyToTemporaryBeside(source, target);
        QCOMPARE(readBytes(abandoned.path()), table);
    }
    QVERIFY(entriesOf(folder.filePath(QStringLiteral("user"))).isEmpty());

    StagedFile staged = copyToTemporaryBeside(source, target);
    // Staging in the target's own folder keeps both names on one file system, which a rename
    // requires.
    QCOMPARE(QFileInfo(staged.path()).absolutePath(), QFileInfo(target).absolutePath());
    // Readable by its owner alone from the start, and the target keeps that mode once placed.
    QCOMPARE(modeOf(staged.path()), mode_t(0600));
    QVERIFY(!QFileInfo::exists(target));
    QVERIFY(staged.placeWithoutReplacing());
    QCOMPARE(readBytes(target), table);
    QCOMPARE(modeOf(target), mode_t(0600));
    QCOMPARE(entriesOf(folder.filePath(QStringLiteral("user"))), QStringList{"price.dbf"});

    // A name taken meanwhile keeps its file, and the staged one goes.
    QVERIFY(!writeTemporaryBeside(target, "another").placeWithoutReplacing());
    // The StagedFile above was a temporary object, destroyed at the end of its statement. That is
    // when its file goes.
    QCOMPARE(readBytes(target), table);
    QCOMPARE(entriesOf(folder.filePath(QStringLiteral("user"))), QStringList{"price.dbf"});
}

void TestPlatform::stagedFileReplacesTheTarget()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString target = folder.filePath(QStringLiteral("template.xls"));
    writeBytes(target, "template of this version");
    // Read-only for its owner: a replacement by rename is still allowed.
    QVERIFY(::chmod(QFile::encodeName(target).constData(), 0444) == 0);
    // Unlike writeFileAtomically(), which refuses a read-only target and keeps the mode of one it
    // replaces, this takes over the name regardless and brings the staged file's mode, 0600.
    writeTemporaryBeside(target, "template of the next version").replaceTarget();
    QCOMPARE(readBytes(target), QByteArray("template of the next version"));
    QCOMPARE(modeOf(target), mode_t(0600));
    QCOMPARE(entriesOf(folder.path()), QStringList{"template.xls"});
}

void TestPlatform::temporaryNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("temporary");
    // The accepted form is the file's own name, then ".tmp-", then exactly six ASCII letters or
    // digits. The rows below break one part of it each.
    QTest::newRow("a killed write's") << "temp.zak.tmp-aB3dE9" << true;
    QTest::newRow("the file itself") << "temp.zak" << false;
    QTest::newRow("five characters") << "temp.zak.tmp-aB3dE" << false;
    QTest::newRow("seven characters") << "temp.zak.tmp-aB3dE90" << false;
    QTest::newRow("not a letter or digit") << "temp.zak.tmp-aB3d_9" << false;
    // A Unicode-aware letter test would accept this one.
    QTest::newRow("a Cyrillic letter") << "temp.zak.tmp-aB3dЖ9" << false;
    QTest::newRow("another file's") << "key.sir.tmp-aB3dE9" << false;
    QTest::newRow("another infix") << "temp.zak.bak-aB3dE9" << false;
}

void TestPlatform::temporaryNames()
{
    QFETCH(QString, name);
    QFETCH(bool, temporary);
    QCOMPARE(isTemporaryNameOf(name, QStringLiteral("temp.zak")), temporary);
}

void TestPlatform::failedStagingLeavesNothing_data()
{
    // readFailed tells which step must be blamed. A failed read names the source and a failed
    // write names the target, never the temporary file the user knows nothing about.
    QTest::addColumn<QString>("source"); // empty: the bytes are written, not copied
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("readFailed");
    QTest::addColumn<QString>("failedPath");
    QTest::newRow("source missing") << "absent.dbf"
                                    << "copy.dbf" << true << "absent.dbf";
    QTest::newRow("source is a folder") << "xls"
                                        << "copy.dbf" << true << "xls";
    QTest::newRow("copy's folder missing") << "price.dbf"
                                           << "absent/price.dbf" << false << "absent/price.dbf";
    // price.dbf holds 10000 bytes, so the copy breaks off at 4096.
    QTest::newRow("copy past the size limit") << "price.dbf"
                                              << "copy.dbf" << false << "copy.dbf";
    QTest::newRow("bytes past the size limit") << ""
                                               << "key" << false << "key";
}

void TestPlatform::failedStagingLeavesNothing()
{
    QFETCH(QString, source);
    QFETCH(QString, target);
    QFETCH(bool, readFailed);
    QFETCH(QString, failedPath);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("xls")));
    writeBytes(folder.filePath(QStringLiteral("price.dbf")), QByteArray(10000, 'x'));
    // Taken after the setup, so that any later difference comes from the failed call.
    const QStringList before = entriesOf(folder.path());

    // A file size limit makes the write fail part-way, as a full disk would.
    std::optional<FileError> failure;
    try {
        // Unwinding destroys the limit before the handler runs, so it does not outlast the call
        // under test.
        const test::FileSizeLimit limit(4096);
        if (source.isEmpty())
            writeTemporaryBeside(folder.filePath(target), QByteArray(10000, 'k'));
        else
            copyToTemporaryBeside(folder.filePath(source), folder.filePath(target));
    } catch (const FileError& error) {
        // Copied out because the exception ends with the handler, while the checks come after it.
        // If nothing is thrown, failure stays empty and the next check says so.
        failure = error;
    }

    QVERIFY(failure);
    QCOMPARE(failure->step(), readFailed ? FileError::Step::Read : FileError::Step::Write);
    QCOMPARE(failure->path(), folder.filePath(failedPath));
    // The system's error number has to survive the cleanup done on the way out.
    QVERIFY(failure->errorNumber() != 0);
    QVERIFY2(failure->message().contains(failedPath), qPrintable(failure->message()));
    QCOMPARE(entriesOf(folder.path()), before);
    QVERIFY(entriesOf(folder.filePath(QStringLiteral("xls"))).isEmpty());
}

void TestPlatform::formatsNumbers_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    // The sum is 0.30000000000000004 as a double. Fifteen significant digits round it to 0,3,
    // while seventeen would show the error.
    QTest::newRow("ru 0,1+0,2") << russian << 0.1 + 0.2 << "0,3";
    QTest::newRow("ru no group separator") << russian << 1234567.5 << "1234567,5";
    QTest::newRow("ru negative") << russian << -2.5 << "-2,5";
    QTest::newRow("ru whole") << russian << 150.0 << "150";
    QTest::newRow("ru 15 digits") << russian << 1.0 / 3 << "0,333333333333333";
    QTest::newRow("ru 15 whole digits") << russian << 123456789012345.0 << "123456789012345";
    // A negative zero must not show its sign.
    QTest::newRow("ru negative zero") << russian << -0.0 << "0";
    QTest::newRow("en 0.1+0.2") << american << 0.1 + 0.2 << "0.3";
    QTest::newRow("en no group separator") << american << 1234.5 << "1234.5";
    QTest::newRow("C") << QLocale::c() << 1234.5 << "1234.5";
}

void TestPlatform::formatsNumbers()
{
    QFETCH(QLocale, locale);
    QFETCH(double, value);
    QFETCH(QString, text);
    QLocale::setDefault(locale);
    QCOMPARE(formatNumber(value), text);
}

void TestPlatform::numbersRoundTrip_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<double>("value");
    // The values include very small and very large ones, where a general number format switches to
    // an exponent, and parseNumber() must accept whatever formatNumber() chose.
    for (const QLocale& locale : {russian, american, QLocale::c()}) {
        const QByteArray name = locale.name().toLatin1();
        QTest::addRow("%s small", name.constData()) << locale << 1e-5;
        QTest::addRow("%s tiny negative", name.constData()) << locale << -7.25e-8;
        QTest::addRow("%s 1e15", name.constData()) << locale << 1e15;
        QTest::addRow("%s huge", name.constData()) << locale << 1.5e300;
        QTest::addRow("%s fraction", name.constData()) << locale << 98765.4321;
    }
}

void TestPlatform::numbersRoundTrip()
{
    QFETCH(QLocale, locale);
    QFETCH(double, value);
    QLocale::setDefault(locale);
    const QString text = formatNumber(value);
    QVERIFY2(!text.contains(locale.groupSeparator()), qPrintable(text));
    // QCOMPARE allows doubles a tiny relative difference, so this proves the value to about twelve
    // digits, not to the last bit.
    QCOMPARE(parseNumber(text), value);
}

void TestPlatform::parsesNumbers_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::newRow("ru comma") << russian << "0,5" << 0.5;
    QTest::newRow("ru blanks") << russian << " \t12,25 " << 12.25;
    QTest::newRow("ru negative") << russian << "-3" << -3.0;
    QTest::newRow("ru exponent") << russian << "1,5E3" << 1500.0;
    QTest::newRow("en point") << american << "0.5" << 0.5;
    QTest::newRow("C point") << QLocale::c() << "-12.75" << -12.75;
}

void TestPlatform::parsesNumbers()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, text);
    QFETCH(double, value);
    QLocale::setDefault(locale);
    QCOMPARE(parseNumber(text), value);
    // Inside std::optional the comparison is exact. It holds because values such as 0.5 and 12.25
    // have an exact binary form.
    QCOMPARE(readNumber(text), std::optional<double>(value));
}

void TestPlatform::rejectsNonNumbers_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("text");
    QTest::newRow("ru word") << russian << "abc";
    QTest::newRow("ru empty") << russian << "";
    QTest::newRow("ru blanks") << russian << "  ";
    QTest::newRow("ru lone sign") << russian << "-";
    // A point is not taken for a comma: it is an error under a Russian locale, just as the comma
    // in "1,5" is under the American one.
    QTest::newRow("ru point") << russian << "1.5";
    // U+00A0 is the Russian group separator. Grouped numbers are refused even when grouped the way
    // the locale does it.
    QTest::newRow("ru grouped") << russian << "1\u00a0234,5";
    QTest::newRow("ru two commas") << russian << "1,2,3";
    QTest::newRow("ru infinity") << russian << "inf";
    QTest::newRow("ru nan") << russian << "nan";
    // Beyond the range of a double, so it must be refused and not become infinity.
    QTest::newRow("ru overflow") << russian << "1e400";
    QTest::newRow("en comma") << american << "1,5";
    QTest::newRow("en grouped") << american << "1,234.5";
}

void TestPlatform::rejectsNonNumbers()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, text);
    QLocale::setDefault(locale);
    // The same input is refused in two ways: parseNumber() throws a message quoting the text
    // untrimmed, and readNumber() returns an empty optional.
    QCOMPARE(errorOf([&] { parseNumber(text); }),
             QStringLiteral("«%1» не является числом").arg(text));
    QCOMPARE(readNumber(text), std::nullopt);
}

void TestPlatform::parsesIntegers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::newRow("plain") << "90" << 90;
    QTest::newRow("blanks") << " 3128 " << 3128;
    QTest::newRow("negative") << "-7" << -7;
    QTest::newRow("zero") << "0" << 0;
}

void TestPlatform::parsesIntegers()
{
    QFETCH(QString, text);
    QFETCH(int, value);
    QCOMPARE(parseInteger(text), value);
}

void TestPlatform::rejectsNonIntegers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message"); // %1: the text
    const QString notWhole = QStringLiteral("«%1» не является целым числом");
    const QString tooLarge = QStringLiteral("«%1» — слишком большое число");
    QTest::newRow("decimal") << "1,5" << notWhole;
    QTest::newRow("empty") << "" << notWhole;
    QTest::newRow("lone sign") << "-" << notWhole;
    QTest::newRow("word") << "десять" << notWhole;
    QTest::newRow("grouped") << "1\u00a0000" << notWhole;
    QTest::newRow("too large") << "99999999999" << tooLarge;
    // One more than the largest 32-bit int, 2147483647, so this is the first value that no longer
    // fits.
    QTest::newRow("too large with sign") << "+2147483648" << tooLarge;
    // Twenty-three digits do not fit in 64 bits either, so reading into a wider integer first is
    // not enough to tell "too large" from "not a number". The blanks reappear in the message.
    QTest::newRow("too large negative") << " -99999999999999999999999 " << tooLarge;
}

void TestPlatform::rejectsNonIntegers()
{
    QFETCH(QString, text);
    QFETCH(QString, message);
    QCOMPARE(errorOf([&] { parseInteger(text); }), message.arg(text));
}

void TestPlatform::shortDatesRoundTrip_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("text");
    QTest::newRow("ru") << russian << QDate(2026, 3, 5) << "05.03.2026";
    QTest::newRow("ru old") << russian << QDate(1999, 12, 31) << "31.12.1999";
    // The American order is month first, so this is 5 March.
    QTest::newRow("en 2026") << american << QDate(2026, 3, 5) << "3/5/2026";
    // Together with the row above, this shows that the year is written in full: with two digits,
    // 1926 and 2026 would read back as the same year.
    QTest::newRow("en 1926") << american << QDate(1926, 11, 30) << "11/30/1926";
}

void TestPlatform::shortDatesRoundTrip()
{
    QFETCH(QLocale, locale);
    QFETCH(QDate, date);
    QFETCH(QString, text);
    QLocale::setDefault(locale);
    QCOMPARE(formatShortDate(date), text);
    QCOMPARE(parseShortDate(text), std::optional<QDate>(date));
    // Blanks around a typed date are ignored, as they are for numbers.
    QCOMPARE(parseShortDate(QLatin1Char(' ') + text + QLatin1Char(' ')),
             std::optional<QDate>(date));
}

void TestPlatform::rejectsBadDates()
{
    // 31.02 has the right form but no such day exists, and the ISO date is valid but not in the
    // Russian format. Each gives an empty optional.
    for (const QString& text : {QString(), QStringLiteral(" "), QStringLiteral("31.02.2026"),
                                QStringLiteral("дата"), QStringLiteral("2026-03-05")})
        QVERIFY2(!parseShortDate(text), qPrintable(text));
}

void TestPlatform::formatsLongTime_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("expected");
    QTest::newRow("ru") << russian << "13:05:07";
    // Minutes and seconds are padded to two digits, but the hour is not.
    QTest::newRow("en") << american << "1:05:07 PM";
}

void TestPlatform::formatsLongTime()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, expected);
    QLocale::setDefault(locale);
    // A bare time of day carries no time zone.
    QCOMPARE(formatLongTime(QTime(13, 5, 7)), expected);
}

// Supplies the QCoreApplication that unreadableFileIsNamed() takes from instance(). The generated
// moc code is included below because the Q_OBJECT class is defined in a source file, not in a
// header.
QTEST_GUILESS_MAIN(TestPlatform)
#include "tst_platform.moc"
