// Unpacking the price archive: archives written by Debian's python3 zlib module (a writer we
// did not write), intact, damaged in the ways a download goes wrong, and of other formats.
#include "net/UnpackArchive.h"
#include "platform/Error.h"
#include "support/TestFiles.h"

#include <QBuffer>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

using namespace kv;

namespace {

// The python side: one mode of compression, the bytes on stdin, the archive on stdout.
const char* const kCompressScript = R"(
import gzip, sys, zlib
mode = sys.argv[1]
data = sys.stdin.buffer.read()
if mode == 'zlib9':
    out = zlib.compress(data, 9)
elif mode == 'zlib1':
    out = zlib.compress(data, 1)
elif mode == 'gzip':
    out = gzip.compress(data)
elif mode == 'raw':
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    out = c.compress(data) + c.flush()
elif mode == 'zdict':
    c = zlib.compressobj(9, zlib.DEFLATED, 15, zdict=b'Price01 Price02 TovarName')
    out = c.compress(data) + c.flush()
sys.stdout.buffer.write(out)
)";

// Runs the script in a child python and returns what it prints. The mode reaches it as
// sys.argv[1]; a mode the script does not know leaves its out unset, so python fails and the exit
// check below ends the run.
QByteArray compressed(const QByteArray& data, const QString& mode = QStringLiteral("zlib9"))
{
    QProcess python;
    python.start(QStringLiteral(KVALTOR_SYSTEM_PYTHON),
                 {QStringLiteral("-c"), QString::fromUtf8(kCompressScript), mode});
    // qFatal aborts the whole test program rather than failing one row, since without python there
    // are no archives to test with.
    if (!python.waitForStarted(30000))
        qFatal("python3 does not start");
    python.write(data);
    // The script reads its input to the end before it compresses, so without closing the channel
    // python would wait for more bytes and the loop below would never finish.
    python.closeWriteChannel();
    QByteArray archive;
    // No event loop runs here, so the wait call is what moves data both ways and notices the exit.
    // A second without output just starts another round; only the end of the process ends the
    // loop.
    while (python.state() != QProcess::NotRunning) {
        python.waitForReadyRead(1000);
        archive += python.readAllStandardOutput();
    }
    // Output that arrived together with the exit is still buffered after the loop has stopped.
    archive += python.readAllStandardOutput();
    if (python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0)
        qFatal("python3 zlib failed: %s", python.readAllStandardError().constData());
    return archive;
}

// Text much like a table's records: compresses well, with long matches across 1024 bytes.
QByteArray tableLikeBytes(qsizetype size)
{
    QByteArray bytes;
    // A row takes at most 34 bytes for row numbers up to eight digits, so the last one overshoots
    // the size by less than the 64 spare bytes and the buffer need not grow before it is
    // truncated.
    bytes.reserve(size + 64);
    // The row number and the two remainders keep neighbouring rows similar but not equal: row 150
    // carries 150 * 7 % 1000 = 50 and 150 % 97 = 53, giving "53.50".
    for (int row = 0; bytes.size() < size; ++row)
        bytes += QByteArray::number(row).rightJustified(8, '0') + " \xD2\xEE\xE2\xE0\xF0 \xB9" +
                 QByteArray::number(row * 7 % 1000) + "     \xF8\xF2  " +
                 QByteArray::number(row % 97) + ".50 ";
    bytes.truncate(size);
    return bytes;
}

QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // The fixed seed gives the same bytes on every run, so a failure can be repeated. Such bytes
    // hardly compress, which makes zlib fall back to stored blocks.
    QRandomGenerator generator(20240501);
    for (char& byte : bytes)
        byte = static_cast<char>(generator.bounded(256));
    return bytes;
}

// A temporary folder for one test row, removed with its contents when the object goes out of
// scope. Paths taken from it must not be used after that.
class Files
{
public:
    QString path(const QString& name) const { return m_dir.filePath(name); }
    QString archive(const QByteArray& bytes)
    {
        test::writeBytes(path(QStringLiteral("price.arc")), bytes);
        return path(QStringLiteral("price.arc"));
    }
    QString table() const { return path(QStringLiteral("price.dbf")); }

private:
    QTemporaryDir m_dir;
};

} // namespace

// Qt Test pairs each slot with the slot of the same name ending in _data and runs it once for each
// row added there.
class TestUnpack : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void intactArchive_data();
    void intactArchive();
    void badArchive_data();
    void badArchive();
    void bytesAfterTheStreamAreIgnored_data();
    void bytesAfterTheStreamAreIgnored();
    void existingTableIsReplaced();
    void filesThatCannotBeUsed_data();
    void filesThatCannotBeUsed();
    void tableSizeIsBounded();
};

void TestUnpack::intactArchive_data()
{
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<QString>("mode");
    // Around the 1024-byte step: the last step of a whole number of steps gives nothing.
    QTest::newRow("exactly 2048 bytes") << tableLikeBytes(2048) << "zlib9";
    QTest::newRow("exactly 1024 bytes") << tableLikeBytes(1024) << "zlib9";
    QTest::newRow("1000 bytes") << tableLikeBytes(1000) << "zlib9";
    QTest::newRow("1025 bytes") << tableLikeBytes(1025) << "zlib9";
    QTest::newRow("one byte") << QByteArray("\x03") << "zlib9";
    // Even an empty table packs into a complete stream with header and checksum, unlike the
    // archive of zero bytes in badArchive_data, which is an error.
    QTest::newRow("empty table") << QByteArray() << "zlib9";
    // Larger than one read of the archive and one write of the table.
    QTest::newRow("random 5 MB, stored blocks") << randomBytes(5 * 1024 * 1024) << "zlib9";
    // 3,000,001 is 2929 steps of 1024 bytes and 705 more, so the last step is a partial one.
    QTest::newRow("table-like 3 MB, fastest level") << tableLikeBytes(3'000'001) << "zlib1";
    QTest::newRow("table-like 3 MB, best level") << tableLikeBytes(3'000'001) << "zlib9";
}

void TestUnpack::intactArchive()
{
    QFETCH(QByteArray, table);
    QFETCH(QString, mode);
    Files files;
    const QString archive = files.archive(compressed(table, mode));
    UnpackArchive(archive, files.table());
    const QByteArray unpacked = test::readBytes(files.table());
    // Compared first because a mismatch then reports both lengths, while the check of the contents
    // only says that they differ.
    QCOMPARE(unpacked.size(), table.size());
    QVERIFY(unpacked == table);
    // The archive stays for the next update to overwrite.
    QVERIFY(QFile::exists(archive));
}

void TestUnpack::badArchive_data()
{
    QTest::addColumn<QByteArray>("archive");
    QTest::addColumn<QString>("expected");

    // No full stop here: the message goes on after these words, and badArchive compares only the
    // beginning.
    const QString truncated = QStringLiteral("Архив «price.arc» обрывается");
    const QString damaged = QStringLiteral("Архив «price.arc» повреждён.");
    const QString notZlib =
        QStringLiteral("Файл «price.arc» не является архивом прайс-листа (потоком zlib).");

    const QByteArray text = compressed(tableLikeBytes(300'000));
    // The cuts leave half of the two-byte zlib header, the header alone, a little data, half the
    // stream, data short of its last byte, data without the four-byte checksum, and a checksum
    // short of one byte.
    for (const qsizetype cut : {qsizetype(1), qsizetype(2), qsizetype(10), text.size() / 2,
                                text.size() - 5, text.size() - 4, text.size() - 1})
        QTest::addRow("text cut to %lld of %lld bytes", qlonglong(cut), qlonglong(text.size()))
            << text.left(cut) << truncated;
    // Cut where one read of the archive (1 MiB) ends: the input runs out exactly between reads.
    const QByteArray random = compressed(randomBytes(2 * 1024 * 1024));
    QTest::newRow("stored blocks cut after 1 MiB") << random.left(1024 * 1024) << truncated;
    // The whole table can be inflated from this one, yet it must be refused because nothing
    // confirms the contents.
    QTest::newRow("stored blocks cut before the checksum")
        << random.left(random.size() - 4) << truncated;

    QByteArray flipped = text;
    flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x20);
    QTest::newRow("a flipped byte in the compressed data") << flipped << damaged;
    // Stored bytes are copied as they are, so inflating meets no invalid code and only the
    // checksum reveals the change.
    QByteArray flippedStored = random;
    flippedStored[random.size() / 2] = static_cast<char>(flippedStored[random.size() / 2] ^ 1);
    QTest::newRow("a flipped byte in stored data") << flippedStored << damaged;
    // The stream ends with its Adler-32, so this alters the checksum and leaves the data intact.
    QByteArray wrongChecksum = text;
    wrongChecksum[wrongChecksum.size() - 1] =
        static_cast<char>(wrongChecksum[wrongChecksum.size() - 1] ^ 0x01);
    QTest::newRow("wrong Adler-32") << wrongChecksum << damaged;

    QTest::newRow("empty archive") << QByteArray() << QStringLiteral("Архив «price.arc» пуст.");
    QTest::newRow("gzip-framed") << compressed(tableLikeBytes(5000), QStringLiteral("gzip"))
                                 << notZlib;
    QTest::newRow("raw deflate") << compressed(tableLikeBytes(5000), QStringLiteral("raw"))
                                 << notZlib;
    // The header is valid zlib but asks for a dictionary that the reader does not have.
    QTest::newRow("zlib with a preset dictionary")
        << compressed(tableLikeBytes(5000), QStringLiteral("zdict")) << notZlib;
    // The low four bits of a zlib stream's first byte are 8. Here the first byte is '0' (0x30),
    // and '<' (0x3C) in the HTML page, so neither passes as a header.
    QTest::newRow("the table itself, not packed") << tableLikeBytes(5000) << notZlib;
    QTest::newRow("an HTML error page")
        << QByteArray("<html><body>Not Found</body></html>") << notZlib;
}

void TestUnpack::badArchive()
{
    QFETCH(QByteArray, archive);
    QFETCH(QString, expected);
    Files files;
    const QString message =
        test::errorOf([&] { UnpackArchive(files.archive(archive), files.table()); });
    QVERIFY2(message.startsWith(expected), qPrintable(message));
}

void TestUnpack::bytesAfterTheStreamAreIgnored_data()
{
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<QByteArray>("trailer");
    const QByteArray table = tableLikeBytes(70'000);
    // The length is explicit because the first byte is zero: taken as a C string, the literal
    // would give an empty array.
    QTest::newRow("garbage") << table << QByteArray("\x00\xFF garbage after the stream", 26);
    // The second stream is valid in itself, so this shows that its table is not appended to the
    // first.
    QTest::newRow("a second stream") << table << compressed(QByteArray("second table"));
    QTest::newRow("a long tail beyond the first read")
        << tableLikeBytes(2048) << randomBytes(600'000);
}

void TestUnpack::bytesAfterTheStreamAreIgnored()
{
    QFETCH(QByteArray, table);
    QFETCH(QByteArray, trailer);
    Files files;
    UnpackArchive(files.archive(compressed(table) + trailer), files.table());
    QVERIFY(test::readBytes(files.table()) == table);
}

void TestUnpack::existingTableIsReplaced()
{
    Files files;
    // The old table is longer than the new 3000 bytes, so a file overwritten without being
    // truncated would keep an old tail and fail the comparison.
    test::writeBytes(files.table(), tableLikeBytes(50'000));
    const QByteArray table = randomBytes(3000);
    UnpackArchive(files.archive(compressed(table)), files.table());
    QVERIFY(test::readBytes(files.table()) == table);
}

void TestUnpack::filesThatCannotBeUsed_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("expected");
    QTest::newRow("missing archive")
        << "missing.arc"
        << "price.dbf" << QStringLiteral("Не удалось открыть архив «missing.arc»: ");
    QTest::newRow("archive is a folder")
        << "folder"
        << "price.dbf" << QStringLiteral("Не удалось открыть архив «folder»: ");
    QTest::newRow("table in a missing folder")
        << "price.arc"
        << "no/such/price.dbf" << QStringLiteral("Не удалось создать таблицу «price.dbf»: ");
    // The disk fills up while the table is written.
    QTest::newRow("table on a full disk")
        << "price.arc"
        << "/dev/full" << QStringLiteral("Не удалось записать таблицу «full»: ");
}

void TestUnpack::filesThatCannotBeUsed()
{
    QFETCH(QString, archive);
    QFETCH(QString, table);
    QFETCH(QString, expected);
    Files files;
    // A good price.arc exists for every row, so the rows about the table get past opening the
    // archive and fail at the table.
    files.archive(compressed(randomBytes(200'000)));
    QVERIFY(QDir(files.path({})).mkdir(QStringLiteral("folder")));
    // QTemporaryDir does not accept absolute names, so /dev/full is passed on unchanged. On Linux
    // that device opens normally and fails each write with "no space left".
    const QString tablePath = table.startsWith(QLatin1Char('/')) ? table : files.path(table);
    const QString message = test::errorOf([&] { UnpackArchive(files.path(archive), tablePath); });
    QVERIFY2(message.startsWith(expected), qPrintable(message));
    // The expected text ends with a colon and a space, so a longer message means that a reason
    // follows.
    QVERIFY2(message.size() > expected.size(), "the reason is given too");
}

void TestUnpack::tableSizeIsBounded()
{
    // inflateArchive takes the limit as an argument, so the bound can be tested with 2,097,152
    // bytes in memory buffers.
    constexpr qint64 limit = 2 * 1024 * 1024;
    // The limit itself is still accepted; one byte more is refused.
    for (const qint64 size : {limit, limit + 1}) {
        QBuffer archive;
        // A run of one repeated byte shrinks about a thousandfold, so the archive's own size gives
        // no hint of how large the table is.
        archive.setData(compressed(QByteArray(size, 'x')));
        QVERIFY(archive.open(QIODevice::ReadOnly));
        QBuffer table;
        QVERIFY(table.open(QIODevice::WriteOnly));
        const QString message = test::errorOf([&] {
            inflateArchive(archive, QStringLiteral("bomb.arc"), table, QStringLiteral("t"), limit);
        });
        if (size == limit) {
            QCOMPARE(message, QString());
            QCOMPARE(table.data().size(), size);
        } else {
            QCOMPARE(message,
                     QStringLiteral("Архив «bomb.arc» не принят: таблица в нём больше 2 МБ."));
            // Part of the table may have been written before the refusal, but never more than the
            // limit.
            QVERIFY(table.data().size() <= limit);
        }
    }
}

QTEST_GUILESS_MAIN(TestUnpack)
#include "tst_unpack.moc"
