#pragma once

// The readers under test take a path: each input is written to a file in a folder of its own
// that lives as long as the fuzzing process.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace kv::fuzz {

inline const QTemporaryDir& scratchDir()
{
    static const QTemporaryDir dir;
    if (!dir.isValid())
        std::abort();
    return dir;
}

// The folder with a trailing separator, as DataDir is given to the readers.
inline QString scratchDataDir()
{
    return scratchDir().path() + QLatin1Char('/');
}

inline QString writeInput(const QString& name, const uint8_t* data, size_t size)
{
    const QString path = scratchDir().filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
        std::abort();
    return path;
}

} // namespace kv::fuzz
