#pragma once

#include "order/OrderPrompts.h"

namespace kv {

struct AppWindows;

// The order's questions through the program's own dialogs. The windows are looked up at each
// question, as the dialogs are created after the main window; a dialog that is not there
// gives no answer.
class OrderDialogPrompts : public OrderPrompts
{
public:
    explicit OrderDialogPrompts(const AppWindows& windows);

    bool askQuantity(const QuantityFieldSetup& setup) override;
    bool askRemoval() override;
    void tell(const QString& text) override;

private:
    const AppWindows& m_windows;
};

} // namespace kv
