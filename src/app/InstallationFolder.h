#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace kv {

class Error;

// Decides the folder the program keeps its files in (DataDir) and lays it out.
//
// A folder the user can write to (a portable copy, the demo) is used as it is, as it always
// was. A shared installation, such as the package's folder under /opt, is read-only for its
// users, so each user gets a folder of their own: the distributor's files are copied there
// when missing, and from then on the user's copies are the ones read and written. A copy the
// user already has is never replaced: the saved order's total lives in key.sir, and an update
// replaces the price table and the stamp there. Only kvaltor.ini, which the program never
// writes, follows the distributor's.
class InstallationFolder
{
public:
    using WritableCheck = std::function<bool(const QString& folder)>;

    // The distributor's files, copied into the user's folder when it lacks them.
    static const QStringList& distributorFiles();
    // The export's spreadsheet template, a part of the program rather than of the distributor:
    // the user's copy is kept equal to the program's, so an upgrade brings the new template.
    static QString templateFile(); // "xls/template.xls"
    // A file the package puts into its folder: that folder is shared and never written, even
    // by the superuser, whom no permission stops (a plain password in kvaltor.ini would be
    // rewritten there encrypted with the superuser's own key, unreadable for everyone else).
    static QString sharedMarkerFile(); // "shared-installation"

    // The user's own folder: ~/.local/share/Kvaltor (XDG_DATA_HOME/Kvaltor when set).
    static QString defaultUserFolder();
    // Whether the current user may create and replace files in the folder.
    static bool folderIsWritable(const QString& folder);

    explicit InstallationFolder(QString programFolder, QString userFolder = defaultUserFolder(),
                                WritableCheck isWritable = folderIsWritable);

    // True when the program's own folder is DataDir.
    bool usesProgramFolder() const;
    // DataDir, with a trailing separator.
    QString dataFolder() const;

    // Creates DataDir when it is the user's folder and missing (readable by the user alone),
    // so that it can be locked before any file in it is read or copied. Throws Error as
    // prepare() does.
    void createDataFolder() const;

    // Makes DataDir ready: nothing to do for the program's own folder; otherwise creates the
    // user's folder (readable by the user alone) and copies what is missing there. Either every
    // missing file arrives complete or none does: each goes to a temporary file first and the
    // temporaries are put in place only once all of them are written. Returns the names put in
    // place. Throws Error with a Russian message naming the folder and the reason.
    QStringList prepare() const;

private:
    Error cannotPrepare(const QString& reason) const;

    QString m_programFolder; // both with a trailing separator
    QString m_userFolder;
    bool m_usesProgramFolder;
};

// The start of the program: prepares the installation folder and returns DataDir, or shows
// the failure in a message box and returns nothing, and the program does not start.
std::optional<QString> openDataFolder(const InstallationFolder& folder);

} // namespace kv
