#pragma once

#include <QString>

namespace kv {

class SecretProtector;
class TransferControl;

// What a transfer flow shows in the dialog that runs it.
class TransferProgress
{
public:
    virtual ~TransferProgress() = default;

    // 0 to 100.
    virtual void setProgress(int percent) = 0;
    // The status line under the bar.
    virtual void showStatus(const QString& text) = 0;
    virtual void hideStatus() = 0;
    // A message the user confirms before the flow goes on.
    virtual void showMessage(const QString& text) = 0;
    // The same for a failure: shown as an error.
    virtual void showFailure(const QString& text) = 0;
};

// What every transfer flow works with: the installation, the user's secrets, the cancel the
// dialog's exit sets, and the dialog's display.
struct TransferSession
{
    QString dataDir; // with a trailing separator
    SecretProtector& secrets;
    TransferControl& control;
    TransferProgress& progress;
};

} // namespace kv
