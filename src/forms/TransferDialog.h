// "ВОПРОС": the question and progress dialog of the network operations (TForm4).
#pragma once

#include "net/TransferControl.h"

#include <QDialog>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace kv {

class OrderMailWindow;
class PriceListWindow;
class SecretProtector;
struct SharedState;
struct TransferSession;

// The question and progress dialog of the network operations. The caller asks through ask();
// the operation, a flow of src/net, runs inside the dialog, which stays open so "ДА" can be
// pressed again. While a transfer runs the "ДА" buttons are disabled and "ВЫХОД" cancels it.
class TForm4 : public QDialog
{
    Q_OBJECT
public:
    TForm4(SharedState& state, SecretProtector& secrets, QWidget* parent = nullptr);

    void setPriceListWindow(PriceListWindow* window) { m_priceListWindow = window; }
    void setOrderMailWindow(OrderMailWindow* window) { m_orderMailWindow = window; }
    bool isTransferRunning() const { return m_running; }

    // Sets the question in the shared state, shows answer (BitBtn1, BitBtn4 or BitBtn3) with
    // "ВЫХОД" and shows the dialog modally; returns once the dialog is closed.
    void ask(const QString& question, QPushButton* answer);

    QLabel* Label1;
    QProgressBar* ProgressBar1;
    QPushButton* BitBtn1;
    QPushButton* BitBtn4;
    QPushButton* BitBtn3;
    QPushButton* BitBtn2;
    QLabel* stat;

public Q_SLOTS:
    // Escape and the window manager's close act as "ВЫХОД".
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormShow();
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn4Click();
    void BitBtn3Click();

    // Runs a network operation: the "ДА" buttons disabled meanwhile, a cancel by "ВЫХОД" ends
    // it quietly and then closes the dialog.
    void runTransfer(const std::function<void(const TransferSession&)>& operation);
    void closeDialog();

    SharedState& m_state;
    SecretProtector& m_secrets;
    PriceListWindow* m_priceListWindow = nullptr;
    OrderMailWindow* m_orderMailWindow = nullptr;
    TransferControl m_transfer;
    bool m_running = false;
    bool m_closeRequested = false;
};

} // namespace kv
