#pragma once

#include "platform/LocalChannel.h"

#include <QLockFile>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <optional>

namespace kv {

class InstallationFolder;

// One running program per data folder: two programs on one folder would each overwrite the
// order the other saved. The program that claims the folder holds a lock file there for as
// long as it runs (the lock of a holder that died without removing it is taken over) and
// listens on a local socket named after the folder and the user. A later start asks it to
// bring its window to the front and ends without touching a file of the folder.
class SingleInstance
{
public:
    enum class Claim
    {
        Claimed,     // this program is the folder's one
        Raised,      // the running one brought its window to the front
        NotAnswered, // the running one did not answer in time
    };

    static constexpr std::chrono::milliseconds kAnswerTime{3000};

    // dataFolder: DataDir, an existing folder, with a trailing separator.
    explicit SingleInstance(QString dataFolder);
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Takes the folder's lock, or asks the program holding it to come to the front. Reads and
    // writes no file of the folder but the lock. Throws Error with a Russian message when the
    // lock cannot be made at all (no right to write there, a full disk).
    Claim claim(std::chrono::milliseconds answerTime = kAnswerTime);

    // The window that a later start brings to the front; until it is set, and over it, the
    // modal dialog on screen.
    void setWindow(QWidget* window);

    // For a start that found the folder taken and got no answer.
    QString alreadyRunningMessage() const;

    static QString lockFileName(); // "kvaltor.lock"
    // The local socket's name: the user, and a hash of the folder's canonical path, so that
    // other folders and other users' programs never share it.
    static QString serverName(const QString& dataFolder);
    // Where that socket lives (see localChannelAddress).
    static QString socketAddress(const QString& dataFolder);

private:
    bool tryLock();
    void bringWindowsToFront();

    QString m_dataFolder;
    QLockFile m_lock;
    LocalChannelServer m_server;
    QPointer<QWidget> m_window;
};

// The program's start on its folder: creates the folder when it is the user's and claims it.
// Returns nothing when this program is the folder's one; otherwise the exit code, with nothing
// of the folder touched: 0 when the running one came to the front, 1 when it did not answer
// (the user is told that it runs there) or the lock could not be made (the user is told why).
std::optional<int>
claimDataFolder(const InstallationFolder& folder, SingleInstance& instance,
                std::chrono::milliseconds answerTime = SingleInstance::kAnswerTime);

} // namespace kv
