/*
 * Checks that the demo data writers produce files which the program's own readers and an
 * independent reader both understand. Each test lays out a price list, an installation or a
 * distributor's folder in its own temporary directory, then inspects the result as raw bytes,
 * through the kv read functions, or through Python's dbfread. The tests share only constants and
 * the file-level helpers, so none depends on another having run first. Dates handed to the writers
 * derive from one fixed day, which lets the expected stamps and ages be written as literals.
 */
#include "config/Configuration.h"
#include "config/IniFile.h"
#include "config/InstallationSettings.h"
#include "demo/DemoDistributor.h"
#include "demo/DemoInstallation.h"
#include "demo/DemoPriceList.h"
#include "platform/Error.h"
#include "platform/TextCodec.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <utility>

using namespace kv;

namespace {

// Debian's dbfread picks the code page from the table's language driver byte on its own.
const char* const kReadWithDbfread = R"(
import json, sys, dbfread
t = dbfread.DBF(sys.argv[1], char_decode_errors='strict')
print(json.dumps({
    'encoding': t.encoding, 'updated': str(t.date), 'count': len(t),
    'fields': [[f.name, f.type, f.length, f.decimal_count] for f in t.fields],
    'rows': [[None if v is None else str(v) for v in r.values()] for r in t]}))
)";

// Runs the script in a separate Python process and returns its JSON as an object. Cell values
// arrive as text or null, so callers compare a zero stock with "0" rather than a number. Any
// failure ends the whole test program through qFatal, which is why callers have no error to check.
QJsonObject readWithDbfread(const QString& path)
{
    QProcess python;
    // With -c, Python puts "-c" itself in sys.argv[0], so the table's path is sys.argv[1] in the
    // script.
    python.start(QStringLiteral(KVALTOR_SYSTEM_PYTHON),
                 {QStringLiteral("-c"), QString::fromLatin1(kReadWithDbfread), path});
    if (!python.waitForFinished(120'000) || python.exitCode() != 0)
        qFatal("dbfread failed: %s", python.readAllStandardError().constData());
    // json.dumps escapes non-ASCII characters by default, so Cyrillic text survives whatever
    // encoding the child's standard output uses.
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

// An unreadable file gives an empty array, the same as an empty file, so a missing file shows up
// when the caller compares the content.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Weights the first twelve digits 1, 3, 1, 3 and so on, and expects the last digit to bring the
// sum to a multiple of ten. For 460000000001 the sum is 4 + 18 + 3 = 25, so the check digit must
// be 5.
bool isValidEan13(const QString& code)
{
    if (code.size() != 13)
        return false;
    int sum = 0;
    for (int i = 0; i < 12; ++i) {
        if (!code.at(i).isDigit())
            return false;
        sum += code.at(i).digitValue() * (i % 2 == 0 ? 1 : 3);
    }
    // The outer % 10 turns 10 into 0 when the sum already ends in 0. A last character that is not
    // a digit has digitValue -1 and so can't match.
    return code.at(12).digitValue() == (10 - sum % 10) % 10;
}

// Positions of the cells in a row returned by dbfread. They must follow the table's field order,
// because rows arrive as plain arrays without names.
enum Column
{
    CreateDate,
    VidTovar,
    TovarSCod,
    TovarName,
    TovarEdini,
    OtdelOst,
    Price01
};
constexpr int kPriceTiers = 6;
// The price tiers occupy cells 6 to 11, which puts this one at 12 and kRezerv at 13.
constexpr int kZakupka = Price01 + kPriceTiers;
constexpr int kRezerv = kZakupka + 1;

const QDate kToday(2024, 3, 15);

} // namespace

// Qt Test runs the private slots as test functions, so a new test needs only a declaration there
// and a body.
class DemoTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void priceListAsAnotherReaderSeesIt();
    void priceListDependsOnlyOnTheSeed();
    void installationFiles();
    void rerunKeepsOrderAndSettings();
    void refusesWhatItCannotDo();
    void distributorPublishesNewerList();
};

void DemoTest::priceListAsAnotherReaderSeesIt()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("price.dbf"));
    const int rows = 3000;
    demo::writeDemoPriceList(path, {rows, kToday, 1});

    const QByteArray raw = fileBytes(path);
    // A DBF header is 32 bytes, plus 32 for each of the 14 fields and one terminator. A record is
    // 270 bytes: one deletion flag and 269 bytes of field widths. The last byte is the end-of-file
    // mark checked below.
    QCOMPARE(raw.size(), 32 + 32 * 14 + 1 + rows * 270 + 1);
    QCOMPARE(raw.at(0), '\x03');
    QCOMPARE(raw.at(29), '\x26');
    QCOMPARE(raw.back(), '\x1a');
    // No working file under this name may remain beside the finished table.
    QVERIFY(!QFile::exists(path + QStringLiteral(".tmp")));

    const QJsonObject table = readWithDbfread(path);
    QCOMPARE(table[u"encoding"].toString(), u"cp866");
    QCOMPARE(table[u"updated"].toString(), u"2024-03-15");
    QCOMPARE(table[u"count"].toInt(), rows);
    QStringList fields;
    for (const QJsonValue field : table[u"fields"].toArray()) {
        const QJsonArray f = field.toArray();
        // Flattens a field to name, type, length and decimals, such as "PRICE01 N12.2", so that
        // one list comparison covers names, order and layout.
        fields << QStringLiteral("%1 %2%3.%4")
                      .arg(f[0].toString(), f[1].toString())
                      .arg(f[2].toInt())
                      .arg(f[3].toInt());
    }
    QCOMPARE(fields,
             (QStringList{"CREATEDATE D8.0", "VIDTOVAR C40.0", "TOVARSCOD C13.0",
                          "TOVARNAME C100.0", "TOVAREDINI C6.0", "OTDELOST N10.0", "PRICE01 N12.2",
                          "PRICE02 N12.2", "PRICE03 N12.2", "PRICE04 N12.2", "PRICE05 N12.2",
                          "PRICE06 N12.2", "ZAKUPKA N10.0", "REZERV N10.0"}));

    const QJsonArray records = table[u"rows"].toArray();
    QCOMPARE(records.size(), rows);
    QSet<QString> categories, codes, units;
    int recent = 0, undated = 0, outOfStock = 0, noLastTier = 0, inTransit = 0, reserved = 0;
    for (const QJsonValue value : records) {
        const QJsonArray r = value.toArray();
        const QString category = r[VidTovar].toString();
        const QString name = r[TovarName].toString();
        // Encoders commonly write a question mark for a character the code page lacks, so one here
        // would point to text lost on the way to cp866.
        QVERIFY2(!category.contains(u'?') && !name.contains(u'?'), qPrintable(name));
        categories << category;
        if (category == u"Картриджи HP")
            QVERIFY2(name.startsWith(u"Картридж HP "), qPrintable(name));
        QVERIFY2(isValidEan13(r[TovarSCod].toString()), qPrintable(r[TovarSCod].toString()));
        codes << r[TovarSCod].toString();
        units << r[TovarEdini].toString();

        if (r[CreateDate].isNull()) {
            ++undated;
        } else {
            const qint64 age =
                QDate::fromString(r[CreateDate].toString(), Qt::ISODate).daysTo(kToday);
            QVERIFY(age >= 0);
            // Counts goods under 90 days old: with kToday at 2024-03-15, a date of 2023-12-17 is
            // 89 days old and counts, while 2023-12-16 does not.
            recent += age < 90 ? 1 : 0;
        }
        outOfStock += r[OtdelOst].toString() == u"0" ? 1 : 0;
        inTransit += r[kZakupka].toString() != u"0" ? 1 : 0;
        reserved += r[kRezerv].toString() != u"0" ? 1 : 0;

        // Starts above anything an N12.2 field can hold, so the first tier always passes; after
        // that each price must be strictly lower than the one before.
        double higher = 1e12;
        for (int tier = 0; tier < kPriceTiers; ++tier) {
            const QJsonValue price = r[Price01 + tier];
            if (price.isNull()) {
                QCOMPARE(tier, kPriceTiers - 1); // only the last tier is ever empty
                ++noLastTier;
                continue;
            }
            QVERIFY2(price.toString().toDouble() < higher, qPrintable(name));
            higher = price.toString().toDouble();
        }
    }
    // The set drops duplicates, so a size equal to the row count means that no code repeats.
    QCOMPARE(codes.size(), rows);
    QCOMPARE(units, (QSet<QString>{"шт", "пач", "уп", "кг"}));
    QVERIFY(categories.size() >= 30);
    for (const char* expected :
         {"Бумага офисная", "Канцтовары", "Картриджи", "Картриджи HP", "Бытовая химия"})
        QVERIFY2(categories.contains(QString::fromUtf8(expected)), expected);
    // Counts ordered pairs where one category's name lies inside another's, as "Картриджи" does in
    // "Картриджи HP". Such names keep the demo data useful for telling an exact category match
    // from a substring match.
    int containedInAnother = 0;
    for (const QString& inner : categories) {
        for (const QString& outer : categories)
            containedInAnother += outer != inner && outer.contains(inner) ? 1 : 0;
    }
    QVERIFY(containedInAnother >= 3);
    // The shares are bounds, not exact counts: for 3000 rows, recent goods must number 91 to 239.
    // The fixed seed and date keep the outcome the same from run to run.
    QVERIFY2(recent > rows * 3 / 100 && recent < rows * 8 / 100,
             qPrintable(QString::number(recent)));
    QVERIFY(undated > 0 && undated < rows * 5 / 100);
    QVERIFY(outOfStock > rows * 5 / 100);
    QVERIFY(noLastTier > rows * 6 / 100 && noLastTier < rows * 14 / 100);
    QVERIFY(inTransit > 0 && reserved > 0);
}

void DemoTest::priceListDependsOnlyOnTheSeed()
{
    QTemporaryDir dir;
    // Each call writes to a different file name, so equal bytes also show that the name leaves no
    // trace in the table.
    const auto tableFor = [&dir](unsigned seed, const QString& name) {
        const QString path = dir.filePath(name);
        demo::writeDemoPriceList(path, {500, kToday, seed});
        return fileBytes(path);
    };
    const QByteArray first = tableFor(5, QStringLiteral("a.dbf"));
    QCOMPARE(tableFor(5, QStringLiteral("b.dbf")), first);
    QVERIFY(tableFor(6, QStringLiteral("c.dbf")) != first);
}

void DemoTest::installationFiles()
{
    QTemporaryDir dir;
    // The folder does not exist yet, so the layout has to create it.
    const QString folder = dir.filePath(QStringLiteral("install"));
    demo::DemoInstallationOptions options;
    options.webPort = 9001;
    options.smtpPort = 9002;
    options.rows = 50;
    // A single-digit hour and minute make the stamp check below cover zero padding: 9:05 must read
    // "09.05".
    options.now = QDateTime(kToday, QTime(9, 5));
    const QStringList written = demo::layOutDemoInstallation(folder, options);
    QCOMPARE(written.size(), 6);
    for (const QString& path : written)
        QVERIFY2(QFile::exists(path), qPrintable(path));
    const QDir install(folder);
    QVERIFY(!install.exists(QStringLiteral("temp.zak")));
    // A direct connection, so that both mails go to the demo's mail server.
    QCOMPARE(readSetting(folder, QStringLiteral("OptionsConnect"), QStringLiteral("FlagAlt1"), {}),
             u"0");
    QCOMPARE(readSetting(folder, QStringLiteral("OptionsConnect"), QStringLiteral("FlagPr"), {}),
             u"0");

    const QByteArray profileBytes = fileBytes(install.filePath(QStringLiteral("key.sir")));
    // Each "\r\n" contains one '\n', so equal counts mean that no line ends in a bare '\n'.
    QCOMPARE(profileBytes.count("\r\n"), profileBytes.count('\n'));
    // Decoding the raw bytes pins the code page and the order of the keys, which reading single
    // values would not show.
    QCOMPARE(
        decodeText(profileBytes, CodePage::Windows1251),
        QStringLiteral("[Options]\r\nOrg=ООО \"Ромашка\"\r\nCol=Price03\r\n"
                       "Region=Московская обл.\r\nFlag=0\r\nemail=zakaz@romashka.example\r\n"));
    const CustomerProfile profile = readCustomerProfile(folder);
    QCOMPARE(profile.org, u"ООО \"Ромашка\"");
    QCOMPARE(profile.col, u"Price03");

    const QString installation = install.filePath(QString::fromLatin1(kInstallationFile));
    const auto installationValue = [&installation](const char* key) {
        return ini::readValue(installation, QStringLiteral("Installation"),
                              QString::fromLatin1(key), {});
    };
    // WebSite carries the scheme while the two servers are plain host and port. The ports differ,
    // so a mix-up between web and mail would be noticed.
    QCOMPARE(installationValue("WebSite"), u"http://127.0.0.1:9001");
    QCOMPARE(installationValue("UpdateServer"), u"127.0.0.1:9001");
    QCOMPARE(installationValue("SmtpServer"), u"127.0.0.1:9002");
    QCOMPARE(installationValue("OrderMailbox"), u"orders@distributor.example");

    const PriceListStamp stamp = readPriceListStamp(folder, {});
    QCOMPARE(stamp.date, u"15.03.24");
    QCOMPARE(stamp.time, u"09.05");
}

void DemoTest::rerunKeepsOrderAndSettings()
{
    QTemporaryDir dir;
    demo::DemoInstallationOptions options;
    options.rows = 20;
    demo::layOutDemoInstallation(dir.path(), options);

    // Holds bytes outside ASCII, so a rerun that re-encoded the order instead of leaving it alone
    // would fail the comparison.
    const QByteArray order = "4600000000017\t\xc1\xf3\xec\xe0\xe3\xe0\t\xef\xe0\xf7\t2\t10,5\r\n";
    const QByteArray settings = "[OptionsWork]\r\nminusdate=30\r\n";
    for (const auto& [name, bytes] : {std::pair{"temp.zak", order}, {"settings.ini", settings}}) {
        // The file closes at the end of each pass, which flushes the bytes to disk before the
        // second run.
        QFile file(dir.filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    }
    writeSavedTotal(dir.path(), QStringLiteral("21"));

    // The port is changed so that the last check can tell a rerun that updates the connection from
    // one that leaves the folder untouched.
    options.webPort = 9100;
    options.writeStamp = false;
    const QStringList written = demo::layOutDemoInstallation(dir.path(), options);
    QCOMPARE(written.size(), 4);
    QCOMPARE(fileBytes(dir.filePath(QStringLiteral("temp.zak"))), order);
    QCOMPARE(fileBytes(dir.filePath(QStringLiteral("settings.ini"))), settings);
    QCOMPARE(readSavedTotal(dir.path()), u"21");
    QCOMPARE(ini::readValue(dir.filePath(QString::fromLatin1(kInstallationFile)),
                            QStringLiteral("Installation"), QStringLiteral("UpdateServer"), {}),
             u"127.0.0.1:9100");
}

void DemoTest::refusesWhatItCannotDo()
{
    QTemporaryDir dir;
    const QString missingFolderTable = dir.filePath(QStringLiteral("no/such/price.dbf"));
    // The parent folders are absent, and the writer must report that rather than create them.
    QVERIFY_THROWS_EXCEPTION(Error, demo::writeDemoPriceList(missingFolderTable, {}));
    QVERIFY_THROWS_EXCEPTION(
        Error, demo::writeDemoPriceList(dir.filePath(QStringLiteral("p.dbf")), {-1, kToday, 1}));
    // A refused row count must not leave a table behind.
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("p.dbf"))));

    // A regular file can't contain a folder, so a path beneath it makes creating the installation
    // fail.
    QFile plainFile(dir.filePath(QStringLiteral("file")));
    QVERIFY(plainFile.open(QIODevice::WriteOnly));
    plainFile.close();
    QVERIFY_THROWS_EXCEPTION(
        Error, demo::layOutDemoInstallation(plainFile.fileName() + QStringLiteral("/x"), {}));
    demo::DemoInstallationOptions badPort;
    // Ports end at 65535. The absent price.dbf below shows that the refusal leaves no price list
    // in the folder.
    badPort.smtpPort = 70000;
    QVERIFY_THROWS_EXCEPTION(Error, demo::layOutDemoInstallation(dir.path(), badPort));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("price.dbf"))));
}

void DemoTest::distributorPublishesNewerList()
{
    QTemporaryDir web;
    const QDateTime now(kToday, QTime(10, 30));
    const QStringList written = demo::layOutDemoDistributor(web.path(), {80, now});
    const QDir published(web.filePath(QStringLiteral("files/orvendi")));
    // The order of the returned paths matters here, since the checks below pick the news, the
    // archive and the stamp by index.
    QCOMPARE(written, QStringList({published.filePath(QStringLiteral("news.spr")),
                                   published.filePath(QStringLiteral("price.arc")),
                                   published.filePath(QStringLiteral("dp.spr"))}));
    QVERIFY(fileBytes(written.at(0)).startsWith("{\\rtf1\\ansi\\ansicpg1251"));
    QCOMPARE(fileBytes(written.at(2)), QByteArray("[Options]\r\ndate=15.03.24\r\ntime=10.30\r\n"));

    // The archive is one zlib stream, as Python's zlib unpacks it, of a table dbfread reads.
    const QString table = web.filePath(QStringLiteral("price.dbf"));
    QProcess python;
    // The eof assertion demands a complete stream and the unused_data one that nothing follows it.
    // A failed assertion makes Python exit with a non-zero code, which the next check catches.
    python.start(
        QStringLiteral(KVALTOR_SYSTEM_PYTHON),
        {QStringLiteral("-c"),
         QStringLiteral("import sys, zlib; d = zlib.decompressobj(); "
                        "t = d.decompress(open(sys.argv[1], 'rb').read()); "
                        "assert d.eof and not d.unused_data; open(sys.argv[2], 'wb').write(t)"),
         written.at(1), table});
    QVERIFY(python.waitForFinished(60'000) && python.exitCode() == 0);
    const QJsonObject read = readWithDbfread(table);
    QCOMPARE(read[u"count"].toInt(), 80);
    QCOMPARE(read[u"updated"].toString(), u"2024-03-15");
}

// Runs without a GUI application, so no display is needed. The moc output is included below
// because the Q_OBJECT class is defined in a source file, not a header.
QTEST_GUILESS_MAIN(DemoTest)
#include "tst_demo.moc"
