#include "app/SingleInstance.h"

#include "app/InstallationFolder.h"
#include "forms/ErrorHandler.h"
#include "forms/MessageBox.h"
#include "platform/Error.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <unistd.h>

namespace kv {
namespace {

// What the running program says once its window is in front.
const QByteArray kRaised = QByteArrayLiteral("raised\n");

// Brings a window to the front as a later start asks: out of the task bar, raised, active.
void bringToFront(QWidget& window)
{
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();
}

} // namespace

SingleInstance::SingleInstance(QString dataFolder)
    : m_dataFolder(std::move(dataFolder)), m_lock(m_dataFolder + lockFileName()),
      m_server(kRaised, guarded([this] { bringWindowsToFront(); }))
{
    // The program runs for days: only a holder that is gone makes the lock stale, never its age.
    m_lock.setStaleLockTime(0);
}

SingleInstance::Claim SingleInstance::claim(std::chrono::milliseconds answerTime)
{
    const QDeadlineTimer deadline(answerTime);
    const QString address = socketAddress(m_dataFolder);
    for (;;) {
        // Asked again each round: the running program may end meanwhile.
        if (tryLock()) {
            // A socket left behind by a holder that was killed is this program's now, as the
            // lock is. When it cannot be taken either, later starts only miss the raising and
            // say why.
            m_server.listen(address);
            return Claim::Claimed;
        }
        if (askLocalChannel(address, kRaised.size(), deadline) == kRaised)
            return Claim::Raised;
        if (deadline.hasExpired())
            return Claim::NotAnswered;
        // The holder has just started and does not listen yet, or is ending.
        QThread::msleep(50);
    }
}

bool SingleInstance::tryLock()
{
    if (m_lock.tryLock(0))
        return true;
    if (m_lock.error() == QLockFile::LockFailedError)
        return false;
    throw Error(QStringLiteral("Программа не запущена: в папке «%1» не удалось создать файл %2 "
                               "(нет прав на запись или нет места на диске).")
                    .arg(QDir::toNativeSeparators(m_dataFolder), lockFileName()));
}

void SingleInstance::bringWindowsToFront()
{
    if (m_window)
        bringToFront(*m_window);
    if (QWidget* dialog = QApplication::activeModalWidget())
        bringToFront(*dialog);
}

void SingleInstance::setWindow(QWidget* window)
{
    m_window = window;
}

QString SingleInstance::alreadyRunningMessage() const
{
    return QStringLiteral("Программа уже запущена в папке «%1».\n"
                          "Перейдите в её окно: вторая копия программы в той же папке "
                          "затёрла бы заказ первой.")
        .arg(QDir::toNativeSeparators(m_dataFolder));
}

QString SingleInstance::lockFileName()
{
    return QStringLiteral("kvaltor.lock");
}

QString SingleInstance::serverName(const QString& dataFolder)
{
    const QString canonical = QFileInfo(dataFolder).canonicalFilePath();
    const QByteArray hash =
        QCryptographicHash::hash(QFile::encodeName(canonical), QCryptographicHash::Sha256)
            .toHex()
            .left(32);
    return QStringLiteral("kvaltor-%1-%2").arg(::getuid()).arg(QString::fromLatin1(hash));
}

QString SingleInstance::socketAddress(const QString& dataFolder)
{
    return localChannelAddress(serverName(dataFolder));
}

std::optional<int> claimDataFolder(const InstallationFolder& folder, SingleInstance& instance,
                                   std::chrono::milliseconds answerTime)
{
    auto claim = SingleInstance::Claim::NotAnswered;
    if (!runGuarded([&] {
            folder.createDataFolder();
            claim = instance.claim(answerTime);
        }))
        return 1;
    switch (claim) {
    case SingleInstance::Claim::Claimed:
        return std::nullopt;
    case SingleInstance::Claim::Raised:
        return 0;
    case SingleInstance::Claim::NotAnswered:
        break;
    }
    showMessage(instance.alreadyRunningMessage(), QMessageBox::Ok, QMessageBox::Warning);
    return 1;
}

} // namespace kv
