/*
 * Generates a dBASE III table of invented goods from a seed. writeDemoPriceList checks the
 * options, writes the header, lets GoodsGenerator fill fixed-length records block by block and
 * closes with an end-of-file byte. The generator first expands the families into a shuffled list
 * of name combinations, then turns each row number into a record. Header descriptors and record
 * offsets are both derived from kFields, so the two cannot drift apart.
 */
#include "demo/DemoPriceList.h"

#include "demo/DemoGoods.h"
#include "platform/AtomicFile.h"
#include "platform/Error.h"
#include "platform/TextCodec.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <vector>

namespace kv::demo {
namespace {

// A name may have at most 10 characters, so that the zero-filled 11-byte slot in the header keeps
// a terminator. The length has to fit one byte there.
struct FieldSpec
{
    const char* name;
    char type;
    int length;
    int decimals;
};

// Indexes kFields and kOffsets, so the order must match the rows of kFields. Price06 = Price01 + 5
// leaves room for PRICE02 to PRICE05, which putPrices reaches by counting.
enum Field
{
    CreateDate,
    VidTovar,
    TovarSCod,
    TovarName,
    TovarEdini,
    OtdelOst,
    Price01,
    Price06 = Price01 + 5,
    Zakupka,
    Rezerv,
    FieldCount
};

constexpr std::array<FieldSpec, FieldCount> kFields{{
    {"CREATEDATE", 'D', 8, 0},
    {"VIDTOVAR", 'C', 40, 0},
    {"TOVARSCOD", 'C', 13, 0},
    {"TOVARNAME", 'C', 100, 0},
    {"TOVAREDINI", 'C', 6, 0},
    {"OTDELOST", 'N', 10, 0},
    {"PRICE01", 'N', 12, 2},
    {"PRICE02", 'N', 12, 2},
    {"PRICE03", 'N', 12, 2},
    {"PRICE04", 'N', 12, 2},
    {"PRICE05", 'N', 12, 2},
    {"PRICE06", 'N', 12, 2},
    {"ZAKUPKA", 'N', 10, 0},
    {"REZERV", 'N', 10, 0},
}};

// Offsets inside a record; byte 0 of every record is the deletion flag.
constexpr std::array<int, FieldCount> kOffsets = [] {
    std::array<int, FieldCount> offsets{};
    int offset = 1;
    // A running sum of the lengths: CREATEDATE starts at 1, VIDTOVAR at 1 + 8 = 9, TOVARSCOD at 9
    // + 40 = 49, and so on to REZERV at 260, which makes a record 270 bytes long.
    for (int i = 0; i < FieldCount; ++i) {
        offsets[static_cast<size_t>(i)] = offset;
        offset += kFields[static_cast<size_t>(i)].length;
    }
    return offsets;
}();
constexpr int kRecordLength = kOffsets.back() + kFields.back().length;
// A 32-byte prologue, 32 bytes per field and the closing byte: 32 + 448 + 1 = 481.
constexpr int kHeaderLength = 32 + 32 * FieldCount + 1;

constexpr char kVersionDbase3 = 0x03;
constexpr char kLanguageCp866 = 0x26;
constexpr char kHeaderEnd = 0x0D;
constexpr char kFileEnd = 0x1A;

constexpr int kMaxRows = 10'000'000;
constexpr int kRecordsPerBlock = 16384;

// Ages of the goods in days: a few are new enough to be drawn in red under the usual 90 days,
// the others clearly older.
constexpr int kNewestAge = 0;
constexpr int kNewAgeLimit = 85;
constexpr int kOldAgeFrom = 120;
constexpr int kOldAgeTo = 1825;

void putLittleEndian(char* at, quint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        at[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

QByteArray tableHeader(int rows, const QDate& updated)
{
    QByteArray header(kHeaderLength, '\0');
    char* bytes = header.data();
    bytes[0] = kVersionDbase3;
    // The year is one byte counted from 1900, hence the limit of 2155 (1900 + 255) in
    // writeDemoPriceList.
    bytes[1] = static_cast<char>(updated.year() - 1900);
    bytes[2] = static_cast<char>(updated.month());
    bytes[3] = static_cast<char>(updated.day());
    putLittleEndian(bytes + 4, static_cast<quint32>(rows), 4);
    putLittleEndian(bytes + 8, kHeaderLength, 2);
    putLittleEndian(bytes + 10, kRecordLength, 2);
    bytes[29] = kLanguageCp866;
    for (size_t i = 0; i < kFields.size(); ++i) {
        char* descriptor = bytes + 32 + 32 * i;
        std::memcpy(descriptor, kFields[i].name, std::strlen(kFields[i].name));
        descriptor[11] = kFields[i].type;
        descriptor[16] = static_cast<char>(kFields[i].length);
        descriptor[17] = static_cast<char>(kFields[i].decimals);
    }
    bytes[kHeaderLength - 1] = kHeaderEnd;
    return header;
}

// Right-aligned in the field, as dBASE keeps numbers; value in units of 10^-decimals.
void putNumber(char* record, Field field, qint64 value, int decimals = 0)
{
    const int width = kFields[static_cast<size_t>(field)].length;
    char* cursor = record + kOffsets[static_cast<size_t>(field)] + width;
    int digits = 0;
    // Digits go in from the right end, at least decimals + 1 of them, so 5 with 2 decimals becomes
    // 0.05. The caller must pass a value that is not negative and fits the width; the bytes to the
    // left keep the blanks set by fillRecord.
    do {
        if (decimals > 0 && digits == decimals)
            *--cursor = '.';
        *--cursor = static_cast<char>('0' + value % 10);
        value /= 10;
        ++digits;
    } while (value > 0 || digits <= decimals);
}

// Left-aligned text, cut at the field's length.
class TextCursor
{
public:
    TextCursor(char* record, Field field)
        : m_at(record + kOffsets[static_cast<size_t>(field)]),
          m_end(m_at + kFields[static_cast<size_t>(field)].length)
    {
    }
    void append(QByteArrayView text)
    {
        // Once the field is full, further appends copy 0 bytes. Cp866 has one byte per character,
        // so the cut cannot split one.
        const auto count = std::min<qsizetype>(text.size(), m_end - m_at);
        std::memcpy(m_at, text.data(), static_cast<size_t>(count));
        m_at += count;
    }

private:
    char* m_at;
    char* m_end;
};

// Digits weigh 1 and 3 in turn from the left, and the check digit lifts the sum to a multiple of
// 10. For 460000104729 the sum is 77, so the digit is 3. The outer % 10 turns a 10 into 0.
char eanCheckDigit(const char* twelveDigits)
{
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += (twelveDigits[i] - '0') * (i % 2 == 0 ? 1 : 3);
    return static_cast<char>('0' + (10 - sum % 10) % 10);
}

struct EncodedFamily
{
    QByteArray category;
    QByteArray unit;
    qint64 minRetail; // kopecks
    qint64 maxRetail;
    std::vector<std::vector<QByteArray>> parts;
};

struct Goods
{
    quint16 family;
    quint32 combination;
};

class GoodsGenerator
{
public:
    explicit GoodsGenerator(const DemoPriceOptions& options)
        : m_random(options.seed), m_codeOffset(options.seed * 104'729ULL)
    {
        for (const GoodsFamily& family : demoGoodsFamilies()) {
            EncodedFamily encoded{encode(family.category),
                                  encode(family.unit),
                                  family.minRetailRoubles * 100LL,
                                  family.maxRetailRoubles * 100LL,
                                  {}};
            quint32 combinations = 1;
            for (const auto& choices : family.parts) {
                std::vector<QByteArray>& part = encoded.parts.emplace_back();
                for (const char* choice : choices)
                    part.push_back(encode(choice));
                combinations *= static_cast<quint32>(choices.size());
            }
            const auto familyIndex = static_cast<quint16>(m_families.size());
            for (quint32 c = 0; c < combinations; ++c)
                m_assortment.push_back({familyIndex, c});
            m_families.push_back(std::move(encoded));
        }
        // Categories mixed through the table, as an export of a warehouse system has them.
        std::shuffle(m_assortment.begin(), m_assortment.end(), m_random);

        for (int age = 0; age <= kOldAgeTo; ++age) {
            // Formatted once for each age from 0 to 1825, which is also the index, so putDate
            // copies 8 bytes instead of formatting a date per row.
            const QByteArray text = options.today.addDays(-age).toString(u"yyyyMMdd").toLatin1();
            std::array<char, 8>& date = m_dates.emplace_back();
            std::memcpy(date.data(), text.constData(), date.size());
        }
    }

    void fillRecord(char* record, qint64 row)
    {
        // Blank is the default everywhere: in byte 0 it marks the record as not deleted, and a
        // skipped date or price reads as empty. The block is reused, so this also wipes the record
        // written there before.
        std::memset(record, ' ', kRecordLength);
        // Rows past the end of the assortment start over at its beginning; the modulo needs at
        // least one entry.
        const Goods& goods = m_assortment[static_cast<size_t>(row) % m_assortment.size()];
        const EncodedFamily& family = m_families[goods.family];

        putDate(record);
        TextCursor(record, VidTovar).append(family.category);
        // The code must be in the record before the name: a repeated name takes its article from
        // code + 6, the six digits in front of the check digit.
        const char* code = putCode(record, row);
        putName(record, family, goods.combination,
                row >= static_cast<qint64>(m_assortment.size()) ? code + 6 : nullptr);
        TextCursor(record, TovarEdini).append(family.unit);
        putNumber(record, OtdelOst, percent() < 15 ? 0 : between(1, 400));
        putPrices(record, family);
        putNumber(record, Zakupka, percent() < 12 ? between(1, 50) * 10 : 0);
        putNumber(record, Rezerv, percent() < 8 ? between(1, 60) : 0);
    }

private:
    static QByteArray encode(const char* utf8)
    {
        return encodeText(QString::fromUtf8(utf8), CodePage::Dos866);
    }

    qint64 between(qint64 low, qint64 high)
    {
        return std::uniform_int_distribution<qint64>(low, high)(m_random);
    }
    int percent() { return static_cast<int>(between(0, 99)); }

    void putDate(char* record)
    {
        const qint64 roll = between(0, 999);
        // Of 1000 possible rolls, 0 to 49 give a recent date, 50 to 64 none and the other 935 an
        // old one.
        if (roll >= 50 && roll < 65)
            return; // a few goods without a date, as hand-made rows of a real list
        const qint64 age =
            roll < 50 ? between(kNewestAge, kNewAgeLimit) : between(kOldAgeFrom, kOldAgeTo);
        std::memcpy(record + kOffsets[CreateDate], m_dates[static_cast<size_t>(age)].data(), 8);
    }

    // A Russian EAN-13 (prefix 460) with its check digit; the multiplier is prime to 10, so
    // rows below 10^9 never share a code.
    const char* putCode(char* record, qint64 row)
    {
        char* code = record + kOffsets[TovarSCod];
        // The remainder stays below 10^9, so the leading 460 is kept. With seed 1, row 0 gives
        // 460000104729 and row 1 gives 460008024050.
        quint64 body = 460'000'000'000ULL +
                       (static_cast<quint64>(row) * 7'919'321ULL + m_codeOffset) % 1'000'000'000ULL;
        for (int i = 11; i >= 0; --i) {
            code[i] = static_cast<char>('0' + body % 10);
            body /= 10;
        }
        code[12] = eanCheckDigit(code);
        return code;
    }

    // Past the first pass over the assortment the same names come again, told apart by an
    // article number taken from the code.
    void putName(char* record, const EncodedFamily& family, quint32 combination,
                 const char* article)
    {
        TextCursor name(record, TovarName);
        bool first = true;
        for (const auto& part : family.parts) {
            if (!first)
                name.append(" ");
            first = false;
            // Reads the combination as a number with one digit per part. With parts of 3 and 4
            // choices, 7 takes index 7 % 3 = 1 of the first and, after 7 / 3 = 2, index 2 of the
            // second.
            name.append(part[combination % part.size()]);
            combination /= static_cast<quint32>(part.size());
        }
        if (article) {
            static const QByteArray articleLabel = encode(" арт. ");
            name.append(articleLabel);
            name.append(QByteArrayView(article, 6));
        }
    }

    // Retail (Price01) highest, every further tier a few per cent cheaper.
    void putPrices(char* record, const EncodedFamily& family)
    {
        qint64 price = between(family.minRetail, family.maxRetail);
        // From 1000 roubles up the kopecks are dropped (123456 becomes 1234.00); lower prices are
        // cut to 10 kopecks (12345 becomes 123.40).
        price = price >= 100'000 ? price / 100 * 100 : price / 10 * 10;
        const bool lastTierEmpty = percent() < 10;
        for (int tier = Price01; tier <= Price06; ++tier) {
            if (tier > Price01) {
                // Takes off 3 to 8 per cent of the previous tier: 12340 with a draw of 50 becomes
                // 11723. The floor below keeps a price at 1 kopeck or more.
                const qint64 cheaper = price * (1000 - between(30, 80)) / 1000;
                price = std::max<qint64>(1, std::min(cheaper, price - 1));
            }
            if (tier == Price06 && lastTierEmpty)
                break;
            putNumber(record, static_cast<Field>(tier), price, 2);
        }
    }

    // The shuffle and all draws share this engine, so adding or moving one draw changes the values
    // after it for the same seed, as does filling rows in another order.
    std::mt19937 m_random;
    quint64 m_codeOffset;
    std::vector<EncodedFamily> m_families;
    std::vector<Goods> m_assortment;
    std::vector<std::array<char, 8>> m_dates; // by age in days
};

} // namespace

void writeDemoPriceList(const QString& path, const DemoPriceOptions& options)
{
    // Checked before the file writer exists, so refused options leave the target untouched. The
    // row limit also stays under the 10^9 rows within which codes are unique.
    if (options.rows < 0 || options.rows > kMaxRows)
        throw Error(QStringLiteral("Число строк прайс-листа должно быть от 0 до %1, задано %2")
                        .arg(kMaxRows)
                        .arg(options.rows));
    if (!options.today.isValid() || options.today.year() < 2000 || options.today.year() > 2155)
        throw Error(QStringLiteral("Неверная дата прайс-листа"));

    // Hundreds of megabytes are streamed in blocks rather than built in memory.
    AtomicFileWriter file(path);
    file.write(tableHeader(options.rows, options.today));
    GoodsGenerator generator(options);
    std::vector<char> block(static_cast<size_t>(kRecordsPerBlock) * kRecordLength);
    for (qint64 row = 0; row < options.rows;) {
        // 20000 rows go out as 16384 and then 3616. With 0 rows the loop is skipped and the table
        // is just the header and the end byte.
        const qint64 count = std::min<qint64>(kRecordsPerBlock, options.rows - row);
        for (qint64 i = 0; i < count; ++i)
            generator.fillRecord(block.data() + i * kRecordLength, row + i);
        file.write(QByteArrayView(block.data(), count * kRecordLength));
        row += count;
    }
    file.write(QByteArrayView(&kFileEnd, 1));
    file.commit();
}

} // namespace kv::demo
