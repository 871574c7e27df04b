#pragma once

// The real program, run as a process of its own from a throwaway installation folder: the
// program keeps its files beside itself, so the folder gets its own link to (or copy of) the
// built executable.

#include "app/SingleInstance.h"
#include "platform/LocalChannel.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>
#include <unistd.h>

namespace kv::test {

inline const QString kProgramName = QStringLiteral("Kvaltor");

// Every file below the folder but the program, with its content and time: what a run that
// must not touch the folder leaves as it was.
inline QMap<QString, QByteArray> folderSnapshot(const QString& folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = QDir(folder).relativeFilePath(path);
        if (name == kProgramName)
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            qFatal("cannot read %s", qPrintable(path));
        files.insert(name,
                     QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256) +
                         QByteArray::number(it.fileInfo().lastModified().toMSecsSinceEpoch()));
    }
    return files;
}

// An installation folder holding the program.
class ProgramFolder
{
public:
    ProgramFolder()
    {
        if (!m_dir.isValid())
            qFatal("no temporary folder");
        const QByteArray built = QFile::encodeName(QStringLiteral(KVALTOR_PROGRAM));
        const QByteArray here = QFile::encodeName(program());
        // A hard link keeps the program's own path, which names its folder; another file
        // system needs a copy.
        if (::link(built.constData(), here.constData()) != 0 &&
            !QFile::copy(QStringLiteral(KVALTOR_PROGRAM), program()))
            qFatal("cannot put the program into %s", qPrintable(path()));
    }

    // With a trailing separator.
    QString path() const { return m_dir.path() + QLatin1Char('/'); }
    QString file(const QString& name) const { return path() + name; }
    QString program() const { return file(kProgramName); }

    // Starts the program under the offscreen platform; extra: environment added to the test's.
    std::unique_ptr<QProcess> start(const QProcessEnvironment& extra = {},
                                    const std::function<void()>& inChild = {}) const
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(extra);
        process->setProcessEnvironment(environment);
        // Started from elsewhere, as a desktop launcher does.
        process->setWorkingDirectory(QDir::tempPath());
        if (inChild)
            process->setChildProcessModifier(inChild);
        process->start(program(), {});
        if (!process->waitForStarted())
            qFatal("the program did not start: %s", qPrintable(process->errorString()));
        return process;
    }

private:
    QTemporaryDir m_dir;
};

// Asks the program running on the data folder to come to the front, as a second start does;
// true once it answers, false when it does not within the time or the process ends.
inline bool programAnswers(const QString& dataFolder, const QProcess& process,
                           int timeoutMs = 30000)
{
    const QByteArray raised = QByteArrayLiteral("raised\n");
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired() && process.state() == QProcess::Running) {
        // Named after the folder's canonical path: asked anew until the program has made it.
        if (askLocalChannel(SingleInstance::socketAddress(dataFolder), raised.size(),
                            QDeadlineTimer(1000)) == raised)
            return true;
        QThread::msleep(50);
    }
    return false;
}

// Ends a program that has no way to be closed from outside: what it holds stays behind, as
// after a crash.
inline void killProgram(QProcess& process)
{
    process.kill();
    process.waitForFinished();
}

} // namespace kv::test
