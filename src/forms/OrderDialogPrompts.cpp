/*
 * Puts the order's questions to the user in modal dialogs: only an accepted dialog counts as yes,
 * and a missing one counts as no.
 */
#include "forms/OrderDialogPrompts.h"

#include "forms/AppWindows.h"
#include "forms/DeleteDialog.h"
#include "forms/MessageBox.h"
#include "forms/QuantityDialog.h"

namespace kv {

// Keeps a reference, not a copy, so windows must outlive this object.
OrderDialogPrompts::OrderDialogPrompts(const AppWindows& windows) : m_windows(windows) {}

bool OrderDialogPrompts::askQuantity(const QuantityFieldSetup& setup)
{
    TForm2* dialog = m_windows.quantityDialog;
    if (!dialog)
        return false;
    dialog->setNoButtonVisible(setup.noButtonVisible);
    dialog->setQuantity(setup.quantity);
    return dialog->exec() == QDialog::Accepted;
}

bool OrderDialogPrompts::askRemoval()
{
    return m_windows.deleteDialog && m_windows.deleteDialog->exec() == QDialog::Accepted;
}

void OrderDialogPrompts::tell(const QString& text)
{
    showMessage(text);
}

} // namespace kv
