#pragma once

// An installation folder whose saved order holds one line, for the suites that drive the
// program's windows.

#include "config/IniFile.h"
#include "platform/TextCodec.h"
#include "support/PriceTableWriter.h"
#include "support/SavedOrderFixture.h"
#include "support/TestFiles.h"

#include <QJsonObject>
#include <QTemporaryDir>

namespace kv::test {

// A price table of one goods, 2612 Бумага А4 at 150,5 in Price03, as python3-dbf writes it.
inline QByteArray oneGoodsPriceTable()
{
    QTemporaryDir tables;
    const QString table = tables.filePath(QStringLiteral("price.dbf"));
    if (!writePriceTable(
            table,
            {QJsonObject{{"TovarSCod", "2612"}, {"TovarName", "Бумага А4"}, {"Price03", 150.5}}}))
        qFatal("python3-dbf wrote no price table");
    return readBytes(table);
}

// key.sir (Org, Col Price03, SumCol 301), price.dbf, news.spr and temp.zak with the one line.
inline void layOutOneLineInstallation(const QString& folder, const QByteArray& table,
                                      const QString& organisation)
{
    const QString profile = folder + QStringLiteral("/key.sir");
    ini::writeValue(profile, QStringLiteral("Options"), QStringLiteral("Org"), organisation);
    ini::writeValue(profile, QStringLiteral("Options"), QStringLiteral("Col"),
                    QStringLiteral("Price03"));
    ini::writeValue(profile, QStringLiteral("Works"), QStringLiteral("SumCol"),
                    QStringLiteral("301"));
    writeBytes(folder + QStringLiteral("/price.dbf"), table);
    // Every page change loads the news.
    writeBytes(folder + QStringLiteral("/news.spr"), "News of the week\r\n");
    writeLinesCp1251(folder + QStringLiteral("/temp.zak"), savedOrderWithOneLine());
}

} // namespace kv::test
