#include "app/InstallationFolder.h"

#include "forms/ErrorHandler.h"
#include "platform/Error.h"
#include "platform/TextCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kv {
namespace {

QString withSeparator(const QString& folder)
{
    QString path = QDir::cleanPath(QDir(folder).absolutePath());
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

// The reason of a failed system call, as the system words it.
QString systemReason(int error)
{
    return qt_error_string(error);
}

// What stops the preparation: the reason alone; the folder and the advice are added once.
class Failure
{
public:
    explicit Failure(QString reason) : m_reason(std::move(reason)) {}
    const QString& reason() const { return m_reason; }

private:
    QString m_reason;
};

[[noreturn]] void fail(const QString& what, const QString& path, const QString& reason)
{
    throw Failure(QStringLiteral("%1 «%2» (%3)").arg(what, QDir::toNativeSeparators(path), reason));
}

[[noreturn]] void fail(const QString& what, const QString& path, int error)
{
    fail(what, path, systemReason(error));
}

// Creates the folder and its missing parents. The last one is the user's alone: it holds the
// customer's profile, the saved order and the mail password.
void createFolder(const QString& path, mode_t mode)
{
    const QString folder = QDir::cleanPath(path);
    const QFileInfo info(folder);
    if (info.isDir())
        return;
    const QString parent = info.absolutePath();
    if (parent != info.absoluteFilePath())
        createFolder(parent, 0755);
    if (::mkdir(QFile::encodeName(folder).constData(), mode) != 0 && errno != EEXIST)
        fail(QStringLiteral("не удалось создать папку"), folder, errno);
    if (!QFileInfo(folder).isDir())
        fail(QStringLiteral("не удалось создать папку"), folder, ENOTDIR);
}

// A path taken by anything, a dangling link included: such a name is not the program's to
// fill.
bool pathTaken(const QString& path)
{
    struct stat info
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

void syncFolder(const QString& folder)
{
    // Makes the renames durable; a folder that cannot be opened only loses that.
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// One file to put into the user's folder.
struct PlannedCopy
{
    QString source;
    QString target;
    bool replace = false;   // the template follows the program's; the rest is only added
    QByteArray temporary{}; // written beside the target, empty until then
};

void closeQuietly(int fd)
{
    const int saved = errno;
    ::close(fd);
    errno = saved;
}

// Copies the source into a new temporary file beside the target, flushed to disk.
void writeTemporary(PlannedCopy& copy)
{
    const int in = ::open(QFile::encodeName(copy.source).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        fail(QStringLiteral("не удалось прочитать"), copy.source, errno);
    QByteArray name = QFile::encodeName(copy.target) + ".tmp-XXXXXX";
    // mkostemp makes the file readable by the user alone, which the copies keep.
    const int out = ::mkostemp(name.data(), O_CLOEXEC);
    if (out < 0) {
        closeQuietly(in);
        fail(QStringLiteral("не удалось записать"), copy.target, errno);
    }
    copy.temporary = name;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            closeQuietly(in);
            closeQuietly(out);
            fail(QStringLiteral("не удалось прочитать"), copy.source, errno);
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(out, buffer + done, static_cast<size_t>(got - done));
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                closeQuietly(in);
                closeQuietly(out);
                fail(QStringLiteral("не удалось записать"), copy.target, errno);
            }
            done += put;
        }
    }
    ::close(in);
    if (::fsync(out) != 0) {
        closeQuietly(out);
        fail(QStringLiteral("не удалось записать"), copy.target, errno);
    }
    if (::close(out) != 0)
        fail(QStringLiteral("не удалось записать"), copy.target, errno);
}

// Puts the temporary in place. A file added only never replaces one that appeared meanwhile
// (another copy of the program starting at the same moment): the one there is kept.
void putInPlace(const PlannedCopy& copy)
{
    const QByteArray target = QFile::encodeName(copy.target);
    if (copy.replace) {
        if (::rename(copy.temporary.constData(), target.constData()) != 0)
            fail(QStringLiteral("не удалось записать"), copy.target, errno);
        return;
    }
    if (::renameat2(AT_FDCWD, copy.temporary.constData(), AT_FDCWD, target.constData(),
                    RENAME_NOREPLACE) == 0)
        return;
    const int error = errno;
    if (error == EEXIST) {
        ::unlink(copy.temporary.constData());
        return;
    }
    // A file system that cannot refuse to replace: the check just before is the best there is.
    if ((error == EINVAL || error == ENOSYS) && !pathTaken(copy.target) &&
        ::rename(copy.temporary.constData(), target.constData()) == 0)
        return;
    fail(QStringLiteral("не удалось записать"), copy.target, error);
}

void removeTemporaries(const std::vector<PlannedCopy>& copies)
{
    for (const PlannedCopy& copy : copies) {
        if (!copy.temporary.isEmpty())
            ::unlink(copy.temporary.constData());
    }
}

} // namespace

const QStringList& InstallationFolder::distributorFiles()
{
    // The profile, the installation settings, both price tables with their archives (the
    // profile's Flag picks one), the news and the price list's stamp.
    static const QStringList files{
        QStringLiteral("key.sir"),   QStringLiteral("kvaltor.ini"),
        QStringLiteral("price.dbf"), QStringLiteral("pricereg.dbf"),
        QStringLiteral("price.arc"), QStringLiteral("pricereg.arc"),
        QStringLiteral("news.spr"),  QStringLiteral("dp.spr"),
    };
    return files;
}

QString InstallationFolder::templateFile()
{
    return QStringLiteral("xls/template.xls");
}

QString InstallationFolder::sharedMarkerFile()
{
    return QStringLiteral("shared-installation");
}

QString InstallationFolder::defaultUserFolder()
{
    // GenericDataLocation rather than AppDataLocation: the folder must not move when the
    // application's or the organisation's name is set one day.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Kvaltor");
}

bool InstallationFolder::folderIsWritable(const QString& folder)
{
    // A read-only file system refuses even the superuser here.
    return ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0;
}

InstallationFolder::InstallationFolder(QString programFolder, QString userFolder,
                                       WritableCheck isWritable)
    : m_programFolder(withSeparator(programFolder)), m_userFolder(withSeparator(userFolder)),
      m_usesProgramFolder(!QFileInfo::exists(m_programFolder + sharedMarkerFile()) &&
                          isWritable(m_programFolder))
{
}

bool InstallationFolder::usesProgramFolder() const
{
    return m_usesProgramFolder;
}

QString InstallationFolder::dataFolder() const
{
    return m_usesProgramFolder ? m_programFolder : m_userFolder;
}

void InstallationFolder::createDataFolder() const
{
    if (m_usesProgramFolder)
        return;
    try {
        createFolder(m_userFolder, 0700);
    } catch (const Failure& failure) {
        throw cannotPrepare(failure.reason());
    }
}

QStringList InstallationFolder::prepare() const
{
    if (m_usesProgramFolder)
        return {};
    std::vector<PlannedCopy> copies;
    try {
        createFolder(m_userFolder, 0700);
        for (const QString& name : distributorFiles()) {
            const QString source = m_programFolder + name;
            const QString target = m_userFolder + name;
            if (QFileInfo(source).isFile() && !pathTaken(target))
                copies.push_back({source, target});
            // The program never writes kvaltor.ini, so the user's copy holds nothing of the
            // user's: it follows the distributor's (new servers, a password that an earlier
            // version rewrote under a key since lost).
            else if (name == QLatin1String("kvaltor.ini") && QFileInfo(source).isFile() &&
                     QFileInfo(target).isFile() && readFileBytes(source) != readFileBytes(target))
                copies.push_back({source, target, true});
        }
        const QString templateSource = m_programFolder + templateFile();
        const QString templateTarget = m_userFolder + templateFile();
        if (QFileInfo(templateSource).isFile() &&
            (!QFileInfo(templateTarget).isFile() ||
             readFileBytes(templateSource) != readFileBytes(templateTarget))) {
            createFolder(QFileInfo(templateTarget).absolutePath(), 0700);
            copies.push_back({templateSource, templateTarget, true});
        }

        for (PlannedCopy& copy : copies)
            writeTemporary(copy);
        QStringList placed;
        for (PlannedCopy& copy : copies) {
            putInPlace(copy);
            copy.temporary.clear();
            placed << QDir(m_userFolder).relativeFilePath(copy.target);
        }
        QStringList folders;
        for (const PlannedCopy& copy : copies) {
            const QString folder = QFileInfo(copy.target).absolutePath();
            if (!folders.contains(folder))
                folders << folder;
        }
        for (const QString& folder : folders)
            syncFolder(folder);
        return placed;
    } catch (const Failure& failure) {
        removeTemporaries(copies);
        throw cannotPrepare(failure.reason());
    } catch (const Error& failure) {
        removeTemporaries(copies);
        throw cannotPrepare(failure.message());
    }
}

Error InstallationFolder::cannotPrepare(const QString& reason) const
{
    return Error(QStringLiteral("Не удалось подготовить папку с файлами программы «%1»: %2.\n"
                                "Освободите место на диске или проверьте права на эту папку и "
                                "запустите программу снова.")
                     .arg(QDir::toNativeSeparators(m_userFolder), reason));
}

std::optional<QString> openDataFolder(const InstallationFolder& folder)
{
    if (!runGuarded([&folder] { folder.prepare(); }))
        return std::nullopt;
    return folder.dataFolder();
}

} // namespace kv
