// The dBASE reader against tables written by Debian's python3-dbf (tests/fixtures/dbf), and
// against damaged copies of them made here: the price table arrives from the network.
#include "catalogue/DbfRecordStream.h"
#include "catalogue/DbfTable.h"
#include "catalogue/PriceTable.h"
#include "platform/Error.h"
#include "support/PriceTableWriter.h"

#include <QFile>
#include <QJsonObject>
#include <QLocale>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using namespace kv;

namespace {

// Layout of the goods fixtures: 14 fields, 8 records, the sixth deleted.
constexpr int kGoodsFields = 14;
// Counts the deleted record too, as DbfTable does; PriceTable shows one row fewer.
constexpr int kGoodsRecords = 8;
// Counted from zero, so this is the sixth record.
constexpr int kDeletedRecord = 5;
// 32 bytes of file header, 14 descriptors of 32 bytes and one terminator byte: 32 + 448 + 1 = 481,
// the figure quoted in the error texts below.
constexpr int kHeaderLength = 32 + kGoodsFields * 32 + 1;
// One byte for the deletion flag plus the lengths of all fields. Eight records give 1752 bytes;
// with the header and the end mark the file has 481 + 1752 + 1 = 2234.
constexpr int kRecordLength = 219; // of the dBASE III goods fixtures
constexpr int kCodeField = 2;      // TovarSCod
// Offset 480, the last header byte, where the field list must end.
constexpr int kTerminatorOffset = kHeaderLength - 1;
// 481 + 263 = 744. The random damage test uses it to aim most changes at the header.
constexpr int kFoxProHeaderLength = kHeaderLength + 263; // Visual FoxPro adds a backlink area

// The macro must expand to a string literal, since it is joined to "/dbf/" at compile time.
QString fixturePath(const QString& name)
{
    return QStringLiteral(KVALTOR_FIXTURES "/dbf/") + name;
}

// Stops the whole run when a fixture is absent. QVERIFY cannot be used here because it returns
// without a value.
QByteArray fixtureBytes(const QString& name)
{
    QFile file(fixturePath(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("fixture %s is missing", qPrintable(name));
    return file.readAll();
}

// Writes the low byte first, as dBASE stores numbers. The tests use it at offset 8 for the header
// length and at offset 10 for the record length; 481 becomes E1 01.
void putLittleEndian16(QByteArray& bytes, int offset, int value)
{
    bytes[offset] = static_cast<char>(value & 0xFF);
    bytes[offset + 1] = static_cast<char>((value >> 8) & 0xFF);
}

// The same for four bytes, used at offset 4 for the record count. The value is unsigned, so
// 0xFFFFFFFF can be written.
void putLittleEndian32(QByteArray& bytes, int offset, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A dBASE III table with the given number of one-character fields and no records.
QByteArray tableWithFields(int fieldCount)
{
    // The zero fill also sets the record count to 0 and leaves the language driver unset.
    QByteArray bytes(32, '\0');
    bytes[0] = 0x03;
    // For 300 fields this is 32 + 9600 + 1 = 9633, which still fits 16 bits, so the field count is
    // the only thing wrong with that table.
    putLittleEndian16(bytes, 8, 32 + fieldCount * 32 + 1);
    // One byte per field plus the deletion flag, to agree with the descriptors.
    putLittleEndian16(bytes, 10, fieldCount + 1);
    for (int i = 0; i < fieldCount; ++i) {
        QByteArray descriptor(32, '\0');
        const QByteArray name = "F" + QByteArray::number(i);
        // The name starts the descriptor and the zeros after it end the text. Up to "F299" it
        // stays well within the 11 bytes meant for it.
        descriptor.replace(0, name.size(), name);
        // In a descriptor byte 11 holds the type and byte 16 the length.
        descriptor[11] = 'C';
        descriptor[16] = 1;
        bytes += descriptor;
    }
    bytes += '\x0D';
    return bytes;
}

// Owns the folder its files are in. Tests declare it before the table that reads them, so the
// table is destroyed first and the files outlive it.
class TableFile
{
public:
    // Writing again under the same name replaces the content and gives the same path. The default
    // name appears in the messages that rejectsDamagedFile() expects.
    QString write(const QByteArray& bytes, const QString& name = QStringLiteral("damaged.dbf"))
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

private:
    QTemporaryDir m_dir;
};

// The expected bytes of a record, cut straight from the file image, deletion flag included. It
// fits only the dBASE III goods fixtures, whose header and record lengths it uses.
QByteArray storedRecord(const QByteArray& bytes, int record)
{
    return bytes.mid(kHeaderLength + record * kRecordLength, kRecordLength);
}

// All fields of one record as display text, in the order of the descriptors.
QStringList recordTexts(const DbfTable& table, int record)
{
    QStringList texts;
    for (int field = 0; field < static_cast<int>(table.fields().size()); ++field)
        texts << table.text(record, field);
    return texts;
}

} // namespace

// The cases start with undamaged tables and go on to blank, sparse, shortened and damaged ones.
// Tests of single records use DbfTable or DbfRecordStream, and tests of rows use PriceTable, which
// leaves out deleted and blank records.
class TestDbf : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Fixes the default locale, so the machine's own settings cannot change texts such as "150,5"
    // or "15.03.2024".
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    void readsStructure_data();
    void readsStructure();
    void readsValues_data();
    void readsValues();
    void readsLogicalFloatAndDateFields();
    void showsOddValuesAsStored();
    void priceTableSkipsDeletedRecords();
    void priceTableKeepsOnlyRecordsHoldingGoods();
    void refusesTableNoPriceListCanBe_data();
    void refusesTableNoPriceListCanBe();
    void keepsNothingOfBlankRecordsAtTheLimit();
    void streamPassesOverHolesOfSparseFile();
    void keepsCompleteRecordsOfTruncatedFile();
    void streamsRecordsAcrossBlockEnds_data();
    void streamsRecordsAcrossBlockEnds();
    void readsNothingPastEndOfFileShortenedWhileOpen_data();
    void readsNothingPastEndOfFileShortenedWhileOpen();
    void believesNoMoreRecordsThanHeaderSays();
    void rejectsDamagedFile_data();
    void rejectsDamagedFile();
    void survivesCorruptedBytes();
};

// The fixtures cover both code pages and both header layouts; the Visual FoxPro header is longer
// by its backlink area.
void TestDbf::readsStructure_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<int>("version");
    QTest::addColumn<bool>("cp1251");
    QTest::newRow("dBASE III cp866") << "price_cp866.dbf" << 0x03 << false;
    QTest::newRow("dBASE III cp1251") << "price_cp1251.dbf" << 0x03 << true;
    QTest::newRow("Visual FoxPro cp866") << "price_foxpro.dbf" << 0x30 << false;
}

void TestDbf::readsStructure()
{
    QFETCH(QString, fixture);
    QFETCH(int, version);
    QFETCH(bool, cp1251);
    // Looks at the fixture and not at the reader: a file of another version would make the row
    // prove less than its name says.
    QCOMPARE(static_cast<int>(static_cast<uchar>(fixtureBytes(fixture).at(0))), version);

    const DbfTable table(fixturePath(fixture));
    QCOMPARE(table.codePage() == CodePage::Windows1251, cp1251);
    // Includes the deleted record, since DbfTable numbers records as they lie in the file.
    QCOMPARE(table.recordCount(), kGoodsRecords);
    // Equal to the record count here. The two differ for a sparse file, as
    // streamPassesOverHolesOfSparseFile() shows.
    QCOMPARE(table.recordsOnDisk(), kGoodsRecords);
    QCOMPARE(static_cast<int>(table.fields().size()), kGoodsFields);

    // The lookup ignores letter case, while the field keeps the stored spelling TOVARNAME. An
    // unknown name gives -1, which must not be used as an index.
    const DbfField& name = table.fields()[static_cast<size_t>(table.fieldIndex(u"TovarName"))];
    QCOMPARE(name.name, QStringLiteral("TOVARNAME"));
    QCOMPARE(name.type, 'C');
    QCOMPARE(name.length, 60);
    const DbfField& price = table.fields()[static_cast<size_t>(table.fieldIndex(u"price06"))];
    QCOMPARE(price.type, 'N');
    QCOMPARE(price.decimals, 2);
    QCOMPARE(table.fieldIndex(u"CREATEDATE"), 0);
    QCOMPARE(table.fieldIndex(u"Price07"), -1);
}

// All rows must yield the same texts, whatever the code page or version of the table.
void TestDbf::readsValues_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("dBASE III cp866") << fixtureBytes("price_cp866.dbf");
    QTest::newRow("dBASE III cp1251") << fixtureBytes("price_cp1251.dbf");
    QTest::newRow("Visual FoxPro cp866") << fixtureBytes("price_foxpro.dbf");
    // Old DOS tables carry no language driver at all: read as cp866.
    QByteArray noDriver = fixtureBytes("price_cp866.dbf");
    // Byte 29 of the header names the language driver, and 0 means none is given.
    noDriver[29] = 0;
    QTest::newRow("no language driver") << noDriver;
}

void TestDbf::readsValues()
{
    QFETCH(QByteArray, bytes);
    TableFile file;
    const DbfTable table(file.write(bytes));

    // CreateDate, VidTovar, TovarSCod, TovarName, TovarEdini, OtdelOst, Price01..06, Zakupka,
    // Rezerv
    QCOMPARE(recordTexts(table, 0),
             QStringList({"15.03.2024", "Бытовая химия", "4601000000011", "Ёршик для унитаза", "шт",
                          "12", "150,5", "140", "130", "120", "110", "100,25", "3", "1"}));
    // Blank dates and numbers show as empty text, not as zero.
    QCOMPARE(recordTexts(table, 2), QStringList({"", "", "4601000000035", "Скидка 10% на ёлки",
                                                 "уп", "", "", "", "", "", "", "", "", ""}));
    QCOMPARE(table.text(1, 3), QStringLiteral("Мыло ДЕТСКОЕ 'Ёлочка'"));
    QCOMPARE(table.text(4, 5), QStringLiteral("-2"));
    QCOMPARE(table.text(4, 0), QStringLiteral("29.02.2024"));
    QCOMPARE(table.text(6, 3), QStringLiteral("Лампа накаливания ЕЛОЧНАЯ"));
    QCOMPARE(table.text(6, 5), QStringLiteral("0,5"));

    QCOMPARE(table.number(0, 5).value_or(-1), 12.0);
    // A blank number field gives no value at all, which keeps "not stated" apart from a stock of
    // 0.
    QVERIFY(!table.number(2, 5));
    QCOMPARE(table.number(3, 5).value_or(-1), 5.5);
    QVERIFY(table.isDeleted(kDeletedRecord));
    QVERIFY(!table.isDeleted(0));
}

void TestDbf::readsLogicalFloatAndDateFields()
{
    const DbfTable table(fixturePath("types_foxpro.dbf"));
    // Makes sure that the second column really is of the float type, so the numbers below test
    // that type and not N.
    QCOMPARE(table.fields()[1].type, 'F');
    QCOMPARE(recordTexts(table, 0), QStringList({"True", "1,25", "29.02.2024", "abc"}));
    QCOMPARE(recordTexts(table, 1), QStringList({"False", "-0,5", "", "x"}));
    // A record of blanks gives empty text for all four types; a logical field that is not set
    // shows neither True nor False.
    QCOMPARE(recordTexts(table, 2), QStringList({"", "", "", ""}));
}

// Values that python3-dbf never writes, put into a copy by hand.
void TestDbf::showsOddValuesAsStored()
{
    QByteArray bytes = fixtureBytes("price_cp866.dbf");
    // Supplies the field offsets. The damage below touches record data only, so they hold for the
    // changed copy as well.
    const DbfTable good(fixturePath("price_cp866.dbf"));
    const int record = kHeaderLength; // first record
    const auto fieldAt = [&](int field) {
        // A field's offset counts from the start of the record, deletion flag included, so it is
        // added to the record's start directly.
        return record + good.fields()[static_cast<size_t>(field)].offset;
    };
    bytes.replace(fieldAt(0), 8, "20241350"); // no 50 December
    // Fills the ten bytes of the field exactly. A replacement of another length would shift all
    // data after it.
    bytes.replace(fieldAt(5), 10, " 1,5      ");
    // Padded to 60 characters before encoding; cp866 uses one byte per character, so the field
    // keeps its size.
    bytes.replace(fieldAt(3), 60,
                  encodeText(QStringLiteral("  Ёршик").leftJustified(60), CodePage::Dos866));
    TableFile file;
    const DbfTable table(file.write(bytes));
    // Digits that form no date are shown as they are and not hidden.
    QCOMPARE(table.text(0, 0), QStringLiteral("20241350"));
    QCOMPARE(table.text(0, 5), QStringLiteral("1,5"));
    // A comma is no decimal point in dBASE. The text can still be shown, trimmed, but it does not
    // count as a number.
    QVERIFY(!table.number(0, 5));
    // Trailing blanks are padding; leading ones belong to the text.
    QCOMPARE(table.text(0, 3), QStringLiteral("  Ёршик"));

    bytes.replace(fieldAt(0), 8, "00000000");
    // Eight zeros are treated as an empty date, unlike the impossible date above. The file is
    // written again and opened by a new table.
    QCOMPARE(DbfTable(file.write(bytes)).text(0, 0), QString());
}

void TestDbf::priceTableSkipsDeletedRecords()
{
    const PriceTable table(fixturePath("price_cp866.dbf"));
    // Seven rows of eight records.
    QCOMPARE(table.rowCount(), kGoodsRecords - 1);
    const int code = table.dbf().fieldIndex(u"TovarSCod");
    QStringList codes;
    for (int row = 0; row < table.rowCount(); ++row)
        codes << table.text(row, code).right(3);
    // The code of the deleted record would stand between 059 and 073. From there on a row's number
    // is one less than its record's number, so the two must not be mixed.
    QCOMPARE(codes, QStringList({"011", "028", "035", "042", "059", "073", "080"}));
}

// A record with every field empty is no goods item: no row for it, no memory.
void TestDbf::priceTableKeepsOnlyRecordsHoldingGoods()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("price.dbf"));
    // Blank records alternate with filled ones, so rows and records drift apart. The third item
    // holds only a stock of 0, which counts as content.
    QVERIFY(test::writePriceTable(path, {QJsonObject{{"TovarSCod", "1001"}}, QJsonObject{},
                                         QJsonObject{{"OtdelOst", 0}}, QJsonObject{},
                                         QJsonObject{{"TovarName", "Мыло"}}, QJsonObject{}}));
    const PriceTable table(path);
    // The underlying table still counts all six records; only the rows are filtered.
    QCOMPARE(table.dbf().recordCount(), 6);
    QCOMPARE(table.rowCount(), 3);
    const int code = table.dbf().fieldIndex(u"TovarSCod");
    const int stock = table.dbf().fieldIndex(u"OtdelOst");
    const int name = table.dbf().fieldIndex(u"TovarName");
    QCOMPARE(table.text(0, code), QStringLiteral("1001"));
    QCOMPARE(table.text(1, stock), QStringLiteral("0"));
    QCOMPARE(table.text(2, name), QStringLiteral("Мыло"));
    // The index holds exactly the one folded name, so rows without a name add nothing to it. Both
    // sides become QByteArray so that QCOMPARE can print them.
    QCOMPARE(QByteArray::fromStdString(std::string(table.foldedNames())),
             QByteArray::fromStdString(*table.fold().foldText(u"мыло")));
}

// A header or a file far beyond any price list is refused at once with the reason, before a
// record is read: a sparse file made by truncate() costs nothing to make and would otherwise
// cost minutes and gigabytes to index.
void TestDbf::refusesTableNoPriceListCanBe_data()
{
    // The second row's three fields make 32 + 3 * 32 + 1 = 129 header bytes and 1 + 2 + 1 + 2 = 6
    // bytes per record. (2000000000 - 129) / 6 gives 333333311 whole records, the number in its
    // message.
    QTest::addColumn<QString>("fields"); // empty: the goods fields of write_table.py
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<qint64>("declaredRecords"); // -1: what the file holds
    QTest::addColumn<QString>("reason");
    // Only one record is declared, so the limit on records cannot be what refuses this file; its
    // size alone has to do it.
    QTest::newRow("a byte over 2 GiB, one record declared")
        << QString() << kMaxTableBytes + 1 << qint64(1)
        << "файл слишком велик для прайс-листа (2147483649 байт, допустимо не больше 2 ГБ)";
    // 129 bytes of header, then 6-byte records.
    QTest::newRow("2 GB of 6-byte records")
        << "TovarName C(2); VidTovar C(1); OtdelOst N(2,0)" << qint64(2'000'000'000) << qint64(-1)
        << "слишком много записей для прайс-листа (333333311, допустимо не больше 5000000)";
    // 65 bytes of header, then 2-byte records.
    QTest::newRow("one record more than a price list holds")
        << "TovarName C(1)" << qint64(65 + 2 * 5'000'001) << qint64(-1)
        << "слишком много записей для прайс-листа (5000001, допустимо не больше 5000000)";
    // The message names 5000001 records, what the file has room for, and not the 4294967295 that
    // the header claims.
    QTest::newRow("a header claiming every record there can be")
        << "TovarName C(1)" << qint64(65 + 2 * 5'000'001) << qint64(0xFFFFFFFF)
        << "слишком много записей для прайс-листа (5000001, допустимо не больше 5000000)";
}

void TestDbf::refusesTableNoPriceListCanBe()
{
    QFETCH(QString, fields);
    QFETCH(qint64, bytes);
    QFETCH(qint64, declaredRecords);
    QFETCH(QString, reason);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("price.dbf"));
    QVERIFY(fields.isEmpty() ? test::writePriceTable(path, {QJsonObject{{"TovarSCod", "1"}}})
                             : test::writeOneRecordTable(path, fields));
    // The file is stretched first and the count set afterwards, so that the declared number is
    // what the header holds when the table opens.
    QVERIFY(test::extendSparse(path, bytes));
    if (declaredRecords >= 0)
        QVERIFY(test::setRecordCount(path, static_cast<quint32>(declaredRecords)));
    try {
        const PriceTable table(path);
        QFAIL("a table no price list can be opened");
    } catch (const Error& error) {
        // Compares the whole message, which names the file without its folder.
        QCOMPARE(error.message(),
                 QStringLiteral("Не удалось открыть таблицу «price.dbf»: ") + reason);
    }
}

// As many records as a price list may have, all blank but the first: the table opens, and
// only the one goods item is kept.
void TestDbf::keepsNothingOfBlankRecordsAtTheLimit()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("price.dbf"));
    QVERIFY(test::writeOneRecordTable(path, QStringLiteral("TovarName C(1)")));
    // 65 is the header of a table with one field, 32 + 32 + 1, and each record takes two bytes,
    // the deletion flag and one character. The size therefore holds exactly the permitted number
    // of records.
    QVERIFY(test::extendSparse(path, 65 + 2 * kMaxTableRecords));
    const PriceTable table(path);
    // The limit itself is allowed; one record more is refused in the test above.
    QCOMPARE(table.dbf().recordCount(), kMaxTableRecords);
    QCOMPARE(table.rowCount(), 1);
    QCOMPARE(table.text(0, 0), QStringLiteral("1"));
    QCOMPARE(table.foldedNames(), std::string_view("1"));
    // Conditions left at their defaults select every row, here row 0 alone.
    QCOMPARE(table.select(RowConditions{}), std::vector<int>{0});
}

// A table extended by truncate() and then written at its end: the stream hands out the
// records that the file really holds, each with its number, and passes over the hole
// between them unread; the index reserves for the records the disk holds.
void TestDbf::streamPassesOverHolesOfSparseFile()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("price.dbf"));
    QVERIFY(test::writeOneRecordTable(path, QStringLiteral("TovarName C(1)")));
    constexpr int kRecords = 1'000'000;
    // The last record has the number 999999, so it starts at 65 + 2 * 999999 = 2000063, two bytes
    // before the end of the file.
    constexpr qint64 kLastRecordAt = 65 + 2 * qint64(kRecords - 1);
    QVERIFY(test::extendSparse(path, 65 + 2 * kRecords));
    {
        QFile file(path);
        // ReadWrite keeps the existing content; WriteOnly alone would empty the file.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.seek(kLastRecordAt));
        // A blank as the deletion flag, meaning not deleted, then the value of the field.
        QCOMPARE(file.write(" 2"), 2);
    }
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // SEEK_DATA gives the next offset that holds data. If that is the offset asked for, or the
        // call fails with -1, the middle of the file is no hole and the test would prove nothing.
        if (::lseek(file.handle(), kLastRecordAt / 2, SEEK_DATA) <= kLastRecordAt / 2)
            QSKIP("this file system shows no holes");
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // An ordinary read returns zeros for the hole, which gives a full image to compare streamed
    // records with.
    const QByteArray bytes = file.readAll();

    const PriceTable table(path);
    const DbfTable& dbf = table.dbf();
    QCOMPARE(dbf.recordCount(), kRecords);
    // Far below a million, because only the parts at the two ends hold data.
    QVERIFY(dbf.recordsOnDisk() < kRecords / 10); // what an index reserves for
    DbfRecordStream stream(dbf, 4096);
    int handedOut = 0;
    int last = -1;
    while (const std::optional<QByteArrayView> record = stream.next()) {
        // Numbers rise but may jump over the hole, so the caller has to ask for the number and not
        // count calls.
        QVERIFY(stream.recordNumber() > last);
        last = stream.recordNumber();
        QVERIFY(*record == QByteArrayView(bytes).sliced(dbf.recordOffset(last), 2));
        ++handedOut;
    }
    // The record after the hole must be reached; stopping at the hole would also keep the count
    // below low.
    QCOMPARE(last, kRecords - 1);
    QVERIFY2(handedOut < kRecords / 10, qPrintable(QString::number(handedOut)));

    // The stream also hands out zero-filled records next to the two real ones, and these make no
    // rows.
    QCOMPARE(table.rowCount(), 2);
    QCOMPARE(table.text(0, 0), QStringLiteral("1"));
    QCOMPARE(table.text(1, 0), QStringLiteral("2"));
    QCOMPARE(table.distinctTexts(0, {0, 1}), QStringList({"1", "2"}));
}

// The header still claims eight records, but the file ends halfway through the third. The two
// complete ones are kept and the table opens without an error.
void TestDbf::keepsCompleteRecordsOfTruncatedFile()
{
    const QByteArray bytes = fixtureBytes("price_cp866.dbf");
    const int recordLength = DbfTable(fixturePath("price_cp866.dbf")).recordLength();
    TableFile file;
    const DbfTable table(
        file.write(bytes.left(kHeaderLength + 2 * recordLength + recordLength / 2)));
    QCOMPARE(table.recordCount(), 2);
    QCOMPARE(table.text(1, 2), QStringLiteral("4601000000028"));

    // A header with no records behind it is a valid empty table.
    const DbfTable headerOnly(file.write(bytes.left(kHeaderLength)));
    QCOMPARE(headerOnly.recordCount(), 0);
}

// The sizes put block ends at different places in a record. With one-byte blocks a record is
// gathered from 219 reads, and with the largest the whole file fits in a single block.
void TestDbf::streamsRecordsAcrossBlockEnds_data()
{
    QTest::addColumn<int>("blockBytes");
    QTest::newRow("one byte") << 1;
    QTest::newRow("a byte short of a record") << kRecordLength - 1;
    QTest::newRow("one record") << kRecordLength;
    QTest::newRow("a byte more than a record") << kRecordLength + 1;
    // 664 bytes: three records and the first seven bytes of the fourth, so block ends move through
    // the records from block to block.
    QTest::newRow("records and a part") << 3 * kRecordLength + 7;
    QTest::newRow("larger than the file") << (1 << 20);
}

void TestDbf::streamsRecordsAcrossBlockEnds()
{
    QFETCH(int, blockBytes);
    const QByteArray bytes = fixtureBytes("price_cp866.dbf");
    const DbfTable table(fixturePath("price_cp866.dbf"));
    QCOMPARE(table.recordLength(), kRecordLength);
    DbfRecordStream stream(table, blockBytes);
    QList<QByteArray> streamed;
    // Each view is copied at once, so the comparison below does not depend on how long a view
    // stays valid.
    while (const std::optional<QByteArrayView> record = stream.next())
        streamed << record->toByteArray();
    // The stream does not skip the deleted record; leaving it out is up to PriceTable.
    QCOMPARE(streamed.size(), kGoodsRecords);
    for (int record = 0; record < kGoodsRecords; ++record) {
        QCOMPARE(streamed.at(record), storedRecord(bytes, record));
        // Access by number must give the same bytes as the stream.
        QCOMPARE(table.recordBytes(record).toByteArray(), storedRecord(bytes, record));
    }
}

// Another program shortens the file in place while it is open (copying a new table over it
// truncates it first): what lies past the new end reads as blank, what lies before it as
// stored, and the pass that builds an index stops at the new end.
void TestDbf::readsNothingPastEndOfFileShortenedWhileOpen_data()
{
    // The new length of the file in bytes; keptRecords counts the records that are still complete
    // at that length.
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("keptRecords");
    QTest::newRow("inside the fourth record") << kHeaderLength + 3 * kRecordLength + 100 << 3;
    // One byte of the eighth record remains, which is not enough for it to count.
    QTest::newRow("inside the last record") << kHeaderLength + 7 * kRecordLength + 1 << 7;
    QTest::newRow("header only") << kHeaderLength << 0;
    QTest::newRow("empty") << 0 << 0;
}

void TestDbf::readsNothingPastEndOfFileShortenedWhileOpen()
{
    QFETCH(int, size);
    QFETCH(int, keptRecords);
    const QByteArray bytes = fixtureBytes("price_cp866.dbf");
    TableFile file;
    const QString path = file.write(bytes, QStringLiteral("price.dbf"));
    const DbfTable table(path);
    // Done after the table is open, so its structure and record count are already known and only
    // later reads meet the new end.
    QVERIFY(QFile::resize(path, size));

    // Blocks of 100 bytes are shorter than a record, so the new end may fall in the middle of one
    // being gathered.
    DbfRecordStream stream(table, 100);
    // A record missing too early becomes an empty array and fails the comparison, where reading an
    // empty optional would not be defined.
    for (int record = 0; record < keptRecords; ++record)
        QCOMPARE(stream.next().value_or(QByteArrayView()).toByteArray(),
                 storedRecord(bytes, record));
    QVERIFY(!stream.next());

    QCOMPARE(table.recordCount(), kGoodsRecords); // as it was when opened
    for (int record = 0; record < kGoodsRecords; ++record) {
        const bool kept = record < keptRecords;
        // A record cut in two reads as empty as a whole: in the first row 100 bytes of the fourth
        // are left and none of them are returned.
        QCOMPARE(table.recordBytes(record).toByteArray(),
                 kept ? storedRecord(bytes, record) : QByteArray());
        QCOMPARE(table.text(record, kCodeField).isEmpty(), !kept);
        if (!kept) {
            QCOMPARE(recordTexts(table, record), QStringList(kGoodsFields, QString()));
            QVERIFY(!table.number(record, 5));
            // This holds for the sixth record too, although it was marked as deleted: once its
            // flag is beyond the end it counts as not deleted.
            QVERIFY(!table.isDeleted(record));
        }
    }
}

void TestDbf::believesNoMoreRecordsThanHeaderSays()
{
    QByteArray bytes = fixtureBytes("price_cp866.dbf");
    // Lowers the count to 3 while the data of eight records stays, and the smaller number wins.
    putLittleEndian32(bytes, 4, 3);
    TableFile file;
    QCOMPARE(DbfTable(file.write(bytes)).recordCount(), 3);
    // 4294967295 claimed records. Here the file's size is the limit and the count is 8; taken as a
    // signed number the claim would be -1.
    putLittleEndian32(bytes, 4, 0xFFFFFFFF);
    QCOMPARE(DbfTable(file.write(bytes)).recordCount(), kGoodsRecords);
}

// Most rows change one thing in a good table, so each reason comes from one check. The numbers in
// the messages are the ones read from the file.
void TestDbf::rejectsDamagedFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    const QByteArray good = fixtureBytes("price_cp866.dbf");
    // Works on a copy, so the changes do not add up from row to row.
    const auto changed = [&](auto change) {
        QByteArray bytes = good;
        change(bytes);
        return bytes;
    };

    QTest::newRow("empty file") << QByteArray() << "файл короче заголовка таблицы (0 байт)";
    QTest::newRow("cut inside the file header")
        << good.left(20) << "файл короче заголовка таблицы (20 байт)";
    // The first 32 bytes are complete, so the header length of 481 can be read and compared with
    // the 100 bytes present.
    QTest::newRow("cut inside the field descriptors")
        << good.left(100) << "заголовок (481 байт) длиннее файла (100 байт)";
    QTest::newRow("header length beyond the file")
        << changed([](QByteArray& b) { putLittleEndian16(b, 8, 0xFFF0); })
        << "заголовок (65520 байт) длиннее файла (2234 байт)";
    // 32 bytes cover only the fixed part, with no room for a descriptor or the terminator.
    QTest::newRow("header length too small")
        << changed([](QByteArray& b) { putLittleEndian16(b, 8, 32); })
        << "длина заголовка (32 байт) меньше допустимой";
    // 202 bytes, which ends ten bytes into the sixth descriptor.
    QTest::newRow("header length ends inside a descriptor")
        << changed([](QByteArray& b) { putLittleEndian16(b, 8, 32 + 5 * 32 + 10); })
        << "описание полей не завершено";
    QTest::newRow("no terminator") << changed([](QByteArray& b) { b[kTerminatorOffset] = ' '; })
                                   << "описание полей не завершено";
    // The declared length must equal the sum of the fields plus the flag, 219. The next row checks
    // the same rule from below.
    QTest::newRow("absurd record length")
        << changed([](QByteArray& b) { putLittleEndian16(b, 10, 60000); })
        << "длина записи (60000 байт) не совпадает с описанием полей (219 байт)";
    QTest::newRow("record length shorter than the fields")
        << changed([](QByteArray& b) { putLittleEndian16(b, 10, 100); })
        << "длина записи (100 байт) не совпадает с описанием полей (219 байт)";
    // Byte 16 of the first descriptor is the length of CREATEDATE.
    QTest::newRow("field of length zero")
        << changed([](QByteArray& b) { b[32 + 16] = 0; }) << "у поля «CREATEDATE» нулевая длина";
    // Clears the first character of the second descriptor, at offset 64. Fields are numbered from
    // one in messages, hence №2.
    QTest::newRow("field without a name")
        << changed([](QByteArray& b) { b[32 + 32] = 0; }) << "у поля №2 нет имени";
    QTest::newRow("not a dBASE file")
        << changed([](QByteArray& b) { b[0] = 'P'; }) << "это не таблица dBASE (байт версии 0x50)";
    QTest::newRow("absurd field count") << tableWithFields(300) << "больше 255 полей";
}

void TestDbf::rejectsDamagedFile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    TableFile file;
    const QString path = file.write(bytes);
    // Opening the table is enough: all these faults must be reported by the constructor.
    try {
        const DbfTable table(path);
        QFAIL("a damaged table opened");
    } catch (const Error& error) {
        QCOMPARE(error.message(),
                 QStringLiteral("Не удалось открыть таблицу «damaged.dbf»: ") + reason);
    }
}

// Random damage anywhere in the header and the first records: the reader either refuses the
// file with an Error or reads it, never reads outside it: every record it hands out, by
// number or streamed in blocks of random size, is exactly the bytes the file holds there.
void TestDbf::survivesCorruptedBytes()
{
    const QByteArray good = fixtureBytes("price_foxpro.dbf");
    // The fixed seed repeats the same damage on every run, so a failure can be reproduced.
    QRandomGenerator random(20240315);
    TableFile file;
    int opened = 0;
    for (int round = 0; round < 3000; ++round) {
        QByteArray bytes = good;
        // The upper bound is not included, so one to four bytes change.
        const int changes = random.bounded(1, 5);
        for (int i = 0; i < changes; ++i)
            bytes[random.bounded(random.bounded(4) == 0 ? good.size() : kFoxProHeaderLength)] =
                static_cast<char>(random.bounded(256));
        // One file in four is also cut, possibly down to no bytes at all.
        if (random.bounded(4) == 0)
            bytes.truncate(random.bounded(bytes.size()));
        try {
            const PriceTable table(file.write(bytes));
            const DbfTable& dbf = table.dbf();
            // The offset of the record after the last one is the end of the last, so this shows
            // that all counted records lie inside the file.
            QVERIFY(dbf.recordOffset(dbf.recordCount()) <= bytes.size());
            for (const DbfField& field : dbf.fields())
                QVERIFY(field.offset >= 1 && field.offset + field.length <= dbf.recordLength());
            // From one byte up to one less than three records, so that records are split in many
            // ways.
            DbfRecordStream stream(dbf, random.bounded(1, 3 * dbf.recordLength()));
            for (int record = 0; record < dbf.recordCount(); ++record) {
                const QByteArray stored = bytes.mid(dbf.recordOffset(record), dbf.recordLength());
                const std::optional<QByteArrayView> streamed = stream.next();
                // Checks that a record was returned before it is compared. Nothing may be skipped
                // here, since stream and record numbers advance together.
                QVERIFY(streamed && *streamed == stored);
                QVERIFY(dbf.recordBytes(record) == stored);
            }
            QVERIFY(!stream.next());
            for (int row = 0; row < table.rowCount(); ++row) {
                // The texts are not compared, because damage may change them; reading them must
                // only end without a crash or an unexpected error.
                for (int field = 0; field < static_cast<int>(table.dbf().fields().size()); ++field)
                    table.text(row, field);
            }
            table.select(RowConditions{QStringLiteral("ёл"), QString(), false});
            ++opened;
        } catch (const Error& error) {
            // Refusals begin with one of these two phrases, and any other message fails the test.
            // An exception of another type is not caught here.
            QVERIFY2(error.message().startsWith(QStringLiteral("Не удалось открыть таблицу")) ||
                         error.message().startsWith(QStringLiteral("Поле")),
                     qPrintable(error.message()));
        }
    }
    // Without this the test would also pass if every damaged file were refused and nothing were
    // ever read.
    QVERIFY(opened > 0); // damage in the record area leaves a readable table
}

QTEST_GUILESS_MAIN(TestDbf)
#include "tst_dbf.moc"
