#pragma once

#include <QString>

namespace kv {

// How the quantity dialog is prepared before it is shown: whether its "Нет" button shows and
// the text its quantity field starts with.
struct QuantityFieldSetup
{
    bool noButtonVisible = false;
    QString quantity;
};

// What the order operations ask the user. The dialogs leave their answers in the shared
// state (CurrentItem quantity, ConfirmFlag), as the operations read them once they close.
class OrderPrompts
{
public:
    virtual ~OrderPrompts() = default;

    // The quantity dialog, modal, prepared by the setup. False when the user closed it without
    // answering (its close box or Escape).
    virtual bool askQuantity(const QuantityFieldSetup& setup) = 0;
    // The delete dialog for CurrentItem name, modal; false when closed without answering.
    virtual bool askRemoval() = 0;
    // A message box with one OK button.
    virtual void tell(const QString& text) = 0;
};

} // namespace kv
