// The price table from the network: opened, indexed and read field by field, record by record
// and streamed in blocks of a size the input chooses. It must be refused with an Error or
// read, never read outside the file, and every value must come from the bytes the file holds.
#include "FuzzFile.h"

#include "catalogue/DbfRecordStream.h"
#include "catalogue/DbfTable.h"
#include "catalogue/PriceFields.h"
#include "catalogue/PriceTable.h"
#include "platform/Error.h"

#include <QLocale>

#include <cstring>

namespace {

const QString kOpenFailed = QStringLiteral("Не удалось открыть таблицу");

void readEverything(const kv::PriceTable& table, const QByteArray& bytes, qsizetype blockBytes)
{
    const kv::DbfTable& dbf = table.dbf();
    if (dbf.recordLength() < 2 || dbf.recordOffset(dbf.recordCount()) > bytes.size())
        std::abort();
    const int fieldCount = static_cast<int>(dbf.fields().size());
    for (const kv::DbfField& field : dbf.fields()) {
        if (field.offset < 1 || field.length < 1 ||
            field.offset + field.length > dbf.recordLength())
            std::abort();
    }

    kv::DbfRecordStream stream(dbf, blockBytes);
    for (int record = 0; record < dbf.recordCount(); ++record) {
        const QByteArrayView stored(bytes.constData() + dbf.recordOffset(record),
                                    dbf.recordLength());
        const std::optional<QByteArrayView> streamed = stream.next();
        if (!streamed || *streamed != stored || dbf.recordBytes(record) != stored)
            std::abort();
        if (dbf.isDeleted(record) != (stored[0] == '*'))
            std::abort();
        for (int field = 0; field < fieldCount; ++field) {
            const kv::DbfField& descriptor = dbf.fields()[static_cast<size_t>(field)];
            if (dbf.rawValue(stored, field) != stored.sliced(descriptor.offset, descriptor.length))
                std::abort();
            const QString text = dbf.text(record, field);
            // Numbers and dates may be shown longer than stored, but never by much.
            if (text.size() > descriptor.length + 64)
                std::abort();
            dbf.number(record, field);
        }
    }
    if (stream.next())
        std::abort();

    for (int row = 0; row < table.rowCount(); ++row) {
        for (int field = 0; field < fieldCount; ++field)
            table.text(row, field);
    }
    const auto select = [&](kv::RowConditions conditions) {
        try {
            const std::vector<int> rows = table.select(conditions);
            for (size_t i = 0; i < rows.size(); ++i) {
                if (rows[i] < 0 || rows[i] >= table.rowCount() || (i > 0 && rows[i] <= rows[i - 1]))
                    std::abort();
            }
            return rows;
        } catch (const kv::Error& error) {
            if (!error.message().startsWith(QStringLiteral("Поле")))
                std::abort();
            return std::vector<int>();
        }
    };
    select({QStringLiteral("ёл"), std::nullopt, false});
    select({QStringLiteral("a"), QStringLiteral("б"), true});
    const std::vector<int> all = select({std::nullopt, std::nullopt, false});
    if (static_cast<int>(all.size()) != table.rowCount())
        std::abort();
    for (int field = 0; field < fieldCount; ++field)
        table.distinctTexts(field, all);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The last byte picks the stream's block size, so that records straddle block ends.
    const qsizetype blockBytes = size > 0 ? 1 + data[size - 1] % 64 : 1;
    const QString path = kv::fuzz::writeInput(QStringLiteral("table.dbf"), data, size);
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const kv::PriceTable table(path);
        readEverything(table, bytes, blockBytes);
        readEverything(table, bytes, kv::DbfRecordStream::kDefaultBlockBytes);
    } catch (const kv::Error& error) {
        if (!error.message().startsWith(kOpenFailed))
            std::abort();
    }
    return 0;
}
