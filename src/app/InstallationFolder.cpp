#include "app/InstallationFolder.h"

#include "config/Configuration.h"
#include "forms/ErrorHandler.h"
#include "platform/AtomicFile.h"
#include "platform/Error.h"
#include "platform/TextCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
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

QString reasonOf(const QString& what, const QString& path, int error)
{
    return QStringLiteral("%1 «%2» (%3)")
        .arg(what, QDir::toNativeSeparators(path), systemReason(error));
}

[[noreturn]] void fail(const QString& what, const QString& path, int error)
{
    throw Failure(reasonOf(what, path, error));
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

// One file to put into the user's folder.
struct PlannedCopy
{
    QString source;
    QString target;
    bool replace = false; // follows the distributor's copy; otherwise only added
};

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
    return QString::fromLatin1(kTemplateFile);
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
        // What holds nothing of the user's follows the distributor's copy: the program never
        // writes kvaltor.ini (so new servers reach the user, and a password that an earlier
        // version rewrote under a key since lost comes back), and the template is the
        // program's.
        const auto followDistributor = [&](const QString& name) {
            const QString source = m_programFolder + name;
            const QString target = m_userFolder + name;
            if (QFileInfo(source).isFile() &&
                (!QFileInfo(target).isFile() || readFileBytes(source) != readFileBytes(target))) {
                createFolder(QFileInfo(target).absolutePath(), 0700);
                copies.push_back({source, target, true});
            }
        };
        for (const QString& name : distributorFiles()) {
            const QString source = m_programFolder + name;
            const QString target = m_userFolder + name;
            if (name == QLatin1String("kvaltor.ini"))
                followDistributor(name);
            else if (QFileInfo(source).isFile() && !pathTaken(target))
                copies.push_back({source, target});
        }
        followDistributor(templateFile());

        // The copies keep the staged files' permissions: readable by the user alone.
        std::vector<StagedFile> staged;
        for (const PlannedCopy& copy : copies)
            staged.push_back(copyToTemporaryBeside(copy.source, copy.target));
        QStringList placed;
        for (std::size_t i = 0; i < copies.size(); ++i) {
            // A file added only never replaces one that appeared meanwhile (another copy of
            // the program starting at the same moment): the one there is kept.
            if (copies[i].replace)
                staged[i].replaceTarget();
            else
                staged[i].placeWithoutReplacing();
            placed << QDir(m_userFolder).relativeFilePath(copies[i].target);
        }
        return placed;
    } catch (const Failure& failure) {
        throw cannotPrepare(failure.reason());
    } catch (const FileError& failure) {
        const QString what = failure.step() == FileError::Step::Read
                                 ? QStringLiteral("не удалось прочитать")
                                 : QStringLiteral("не удалось записать");
        throw cannotPrepare(reasonOf(what, failure.path(), failure.errorNumber()));
    } catch (const Error& failure) {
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
