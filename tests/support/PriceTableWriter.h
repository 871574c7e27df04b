#pragma once

// Price tables for tests, written by python3-dbf (fixtures/dbf/write_table.py), a dBASE
// writer we did not write. Each goods item is a JSON object of table fields; CreateDate is
// given in days before today. Tables that no writer makes on purpose are made from those by
// changing the file afterwards.

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QString>
#include <QTemporaryFile>
#include <QtTest>

namespace kv::test {

// codePage: "cp1251" or "cp866".
inline bool writePriceTable(const QString& path, const QJsonArray& goods,
                            const QString& codePage = QStringLiteral("cp1251"))
{
    QTemporaryFile rows;
    if (!rows.open())
        return false;
    rows.write(QJsonDocument(goods).toJson());
    rows.close();
    QProcess python;
    python.start(QStringLiteral(KVALTOR_SYSTEM_PYTHON),
                 {QStringLiteral(KVALTOR_FIXTURES "/dbf/write_table.py"), path, rows.fileName(),
                  codePage});
    if (!python.waitForFinished(60000) || python.exitStatus() != QProcess::NormalExit ||
        python.exitCode() != 0) {
        qWarning("write_table.py failed: %s", python.readAllStandardError().constData());
        return false;
    }
    return true;
}

// A table of the given fields ("NAME C(10); PRICE N(12,2)") holding one record with "1" in
// every character field, written by python3-dbf (fixtures/dbf/write_repeated_table.py).
inline bool writeOneRecordTable(const QString& path, const QString& fields)
{
    QProcess python;
    python.start(QStringLiteral(KVALTOR_SYSTEM_PYTHON),
                 {QStringLiteral(KVALTOR_FIXTURES "/dbf/write_repeated_table.py"), path, fields,
                  QStringLiteral("1")});
    if (!python.waitForFinished(60000) || python.exitStatus() != QProcess::NormalExit ||
        python.exitCode() != 0) {
        qWarning("write_repeated_table.py failed: %s", python.readAllStandardError().constData());
        return false;
    }
    return true;
}

// Puts a record count into a table's header, whatever the file holds.
inline bool setRecordCount(const QString& path, quint32 records)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || !file.seek(4))
        return false;
    const char count[4] = {
        static_cast<char>(records & 0xFF), static_cast<char>((records >> 8) & 0xFF),
        static_cast<char>((records >> 16) & 0xFF), static_cast<char>((records >> 24) & 0xFF)};
    return file.write(count, 4) == 4;
}

// Makes a table's file `bytes` long without writing anything (as truncate() does: a sparse
// file, whose new part reads as zeros) and its header count the records the file then holds.
inline bool extendSparse(const QString& path, qint64 bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray header = file.read(12);
    file.close();
    if (header.size() != 12)
        return false;
    const int headerLength = static_cast<uchar>(header[8]) | (static_cast<uchar>(header[9]) << 8);
    const int recordLength = static_cast<uchar>(header[10]) | (static_cast<uchar>(header[11]) << 8);
    if (recordLength == 0 || !QFile::resize(path, bytes))
        return false;
    return setRecordCount(path, static_cast<quint32>((bytes - headerLength) / recordLength));
}

} // namespace kv::test
