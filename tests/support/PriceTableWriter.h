#pragma once

// Price tables for tests, written by python3-dbf (fixtures/dbf/write_table.py), a dBASE
// writer we did not write. Each goods item is a JSON object of table fields; CreateDate is
// given in days before today.

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QString>
#include <QTemporaryFile>
#include <QtTest>

namespace kv::test {

inline bool writePriceTable(const QString& path, const QJsonArray& goods)
{
    QTemporaryFile rows;
    if (!rows.open())
        return false;
    rows.write(QJsonDocument(goods).toJson());
    rows.close();
    QProcess python;
    python.start(QStringLiteral(KVALTOR_SYSTEM_PYTHON),
                 {QStringLiteral(KVALTOR_FIXTURES "/dbf/write_table.py"), path, rows.fileName()});
    if (!python.waitForFinished(60000) || python.exitStatus() != QProcess::NormalExit ||
        python.exitCode() != 0) {
        qWarning("write_table.py failed: %s", python.readAllStandardError().constData());
        return false;
    }
    return true;
}

} // namespace kv::test
