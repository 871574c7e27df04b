#pragma once

namespace kv {

// Lets the user end a running network transfer: the button that cancels sets it, the transfer
// looks at it between its waits and stops with TransferCancelled. Everything runs on the one UI
// thread, so a plain flag is enough.
class TransferControl
{
public:
    void cancel() { m_cancelled = true; }
    void reset() { m_cancelled = false; }
    bool isCancelled() const { return m_cancelled; }

private:
    bool m_cancelled = false;
};

} // namespace kv
