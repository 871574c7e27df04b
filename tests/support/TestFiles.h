#pragma once

// Small file helpers shared by the test suites.

#include "platform/Error.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTest>

#include <sys/stat.h>

namespace kv::test {

inline QByteArray readBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

inline void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

inline mode_t modeOf(const QString& path)
{
    struct stat info
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// The message of the kv::Error that the body throws, or an empty text when it throws none.
template <typename Body> QString errorOf(Body&& body)
{
    try {
        body();
    } catch (const Error& error) {
        return error.message();
    }
    return {};
}

} // namespace kv::test
