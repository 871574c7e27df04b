/*
 * Asks one question in a modal dialog and runs the network operation that belongs to the "ДА"
 * button shown with it. Three such buttons exist, one each for the price list update, the order
 * and the assortment request, and all of them go through one runner. The operation runs inside the
 * click handler, so "ВЫХОД" can arrive while it is still on the stack. In that case the click only
 * asks for a cancel, and the runner closes the dialog once the operation has ended.
 */
#include "forms/TransferDialog.h"

#include "forms/DesignedControls.h"
#include "forms/DialogFrame.h"
#include "forms/ErrorHandler.h"
#include "forms/MessageBox.h"
#include "forms/SharedState.h"
#include "net/DistributorMailFlow.h"
#include "net/PriceListUpdateFlow.h"
#include "net/TransferFlow.h"
#include "net/TransferPump.h"

#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>

namespace kv {
namespace {

// Buttons start hidden, and ask() shows the ones it needs. With auto-default off, Enter does not
// start a transfer; a click or the space bar does.
QPushButton* answerButton(const QString& text, const char* name, bool bold, QWidget* parent,
                          QStyle::StandardPixmap picture)
{
    auto* button = named(new QPushButton(text, parent), name);
    button->setIcon(parent->style()->standardIcon(picture));
    QFont font = button->font();
    font.setBold(bold);
    button->setFont(font);
    button->setAutoDefault(false);
    button->hide();
    return button;
}

// The dialog's bar, status line and message boxes as a flow sees them.
class DialogProgress : public TransferProgress
{
public:
    // Holds references only. The object lives on the stack of runTransfer(), so a flow must not
    // keep it beyond its own run.
    DialogProgress(QProgressBar& bar, QLabel& status) : m_bar(bar), m_status(status) {}

    void setProgress(int percent) override { m_bar.setValue(percent); }
    void showStatus(const QString& text) override
    {
        m_status.setText(text);
        // The label is in no layout and has to be fitted to each new text.
        m_status.adjustSize();
        m_status.show();
    }
    void hideStatus() override { m_status.hide(); }
    // The qualification is needed: a plain showMessage() would find this member and call itself
    // without end.
    void showMessage(const QString& text) override { kv::showMessage(text); }
    void showFailure(const QString& text) override { reportError(text); }

private:
    QProgressBar& m_bar;
    QLabel& m_status;
};

} // namespace

TForm4::TForm4(SharedState& state, SecretProtector& secrets, QWidget* parent)
    : QDialog(parent), m_state(state), m_secrets(secrets)
{
    setObjectName(QStringLiteral("Form4"));
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    setUpDialogFrame(*this, QStringLiteral("ВОПРОС"), QSize(307, 177), CaptionButtons::None);

    auto* panel = named(new QFrame(this), "Panel1");
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Raised);
    panel->setGeometry(rect());

    Label1 = named(new QLabel(panel), "Label1");
    Label1->setFont(designedFont(QStringLiteral("Arial"), 16, true));
    Label1->setTextFormat(Qt::PlainText);
    Label1->move(16, 8);
    ProgressBar1 = named(new QProgressBar(panel), "ProgressBar1");
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setGeometry(20, 40, 257, 25);

    // The three "ДА" buttons lie almost exactly on top of each other, so only one may be visible
    // at a time.
    BitBtn1 =
        answerButton(QStringLiteral("ДА"), "BitBtn1", false, panel, QStyle::SP_DialogYesButton);
    BitBtn1->setGeometry(28, 72, 91, 41);
    BitBtn4 =
        answerButton(QStringLiteral("ДА"), "BitBtn4", true, panel, QStyle::SP_DialogYesButton);
    BitBtn4->setGeometry(29, 72, 91, 41);
    BitBtn3 =
        answerButton(QStringLiteral("ДА"), "BitBtn3", true, panel, QStyle::SP_DialogYesButton);
    BitBtn3->setGeometry(28, 72, 91, 41);
    BitBtn2 = answerButton(QStringLiteral("ВЫХОД"), "BitBtn2", true, panel,
                           QStyle::SP_DialogCancelButton);
    BitBtn2->setGeometry(172, 72, 97, 41);

    stat = named(new QLabel(panel), "stat");
    stat->setFont(designedFont(QStringLiteral("MS Sans Serif"), 13, true));
    setTextColour(stat, QColor(0, 128, 0));
    stat->move(12, 120);
    stat->hide();

    connect(BitBtn1, &QPushButton::clicked, this, guarded([this] { BitBtn1Click(); }));
    connect(BitBtn2, &QPushButton::clicked, this, guarded([this] { BitBtn2Click(); }));
    connect(BitBtn4, &QPushButton::clicked, this, guarded([this] { BitBtn4Click(); }));
    connect(BitBtn3, &QPushButton::clicked, this, guarded([this] { BitBtn3Click(); }));
}

void TForm4::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A window restored from being minimised keeps its text; only a new showing loads the
    // question.
    if (!event->spontaneous())
        runGuarded([this] { FormShow(); });
}

void TForm4::FormShow()
{
    Label1->setText(m_state.questionText);
    Label1->adjustSize();
}

// QDialog calls this for Escape, so the key takes the same path as "ВЫХОД" and cannot close the
// dialog under a running transfer.
void TForm4::reject()
{
    runGuarded([this] { BitBtn2Click(); });
}

void TForm4::closeEvent(QCloseEvent* event)
{
    // The window is closed only by "ВЫХОД", which also ends a running transfer first.
    event->ignore();
    reject();
}

void TForm4::BitBtn2Click()
{
    // The running operation still uses the bar and the status label, so the dialog is not closed
    // here. The request is remembered and takes effect even if the operation finishes before it
    // notices the cancel.
    if (m_running) {
        m_transfer.cancel();
        m_closeRequested = true;
        return;
    }
    closeDialog();
}

void TForm4::closeDialog()
{
    ProgressBar1->setValue(0);
    // done() and not reject(): the override of reject() leads back here and would recurse.
    done(QDialog::Rejected);
    // Leaves no "ДА" button behind, so the next ask() shows its own alone.
    for (QPushButton* answer : {BitBtn1, BitBtn4, BitBtn3})
        answer->hide();
}

void TForm4::ask(const QString& question, QPushButton* answer)
{
    // Has to be set before exec(), since the show event copies it into the label. The call then
    // blocks until closeDialog() ends the dialog.
    m_state.questionText = question;
    answer->show();
    BitBtn2->show();
    exec();
}

// setPriceListWindow() must have been called before, as the pointer starts null and is
// dereferenced here. The table name and column are read from the state at the moment of the click.
void TForm4::BitBtn1Click()
{
    runTransfer([this](const TransferSession& session) {
        updatePriceList(session, m_state.priceTableName, m_state.priceColumn, *m_priceListWindow);
    });
}

// Needs the window given to setOrderMailWindow(), as does the assortment request below.
void TForm4::BitBtn4Click()
{
    runTransfer([this](const TransferSession& session) {
        sendOrder(session, m_state.profile, m_state.orderTotal, *m_orderMailWindow);
    });
}

void TForm4::BitBtn3Click()
{
    runTransfer([this](const TransferSession& session) {
        sendAssortmentRequest(session, m_state.profile, *m_orderMailWindow);
    });
}

void TForm4::runTransfer(const std::function<void(const TransferSession&)>& operation)
{
    // A second operation cannot start while one is on the stack.
    if (m_running)
        return;
    m_running = true;
    // A close asked for during an earlier run must not close the dialog after this one.
    m_closeRequested = false;
    m_transfer.reset();
    for (QPushButton* answer : {BitBtn1, BitBtn4, BitBtn3})
        answer->setEnabled(false);
    DialogProgress progress(*ProgressBar1, *stat);
    // Exceptions end here, so the lines after the handlers still run; otherwise the buttons would
    // stay disabled and "ВЫХОД" would go on cancelling instead of closing.
    try {
        operation(TransferSession{m_state.dataDir, m_secrets, m_transfer, progress});
    } catch (const TransferCancelled&) {
        // The user asked for it: nothing to report.
    } catch (...) {
        reportException(std::current_exception());
    }
    m_running = false;
    for (QPushButton* answer : {BitBtn1, BitBtn4, BitBtn3})
        answer->setEnabled(true);
    // By now the operation has unwound and nothing of it uses the controls. Without a request the
    // dialog stays open, after a success as after a failure.
    if (m_closeRequested)
        closeDialog();
}

} // namespace kv
