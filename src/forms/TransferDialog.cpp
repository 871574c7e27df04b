#include "forms/TransferDialog.h"

#include "config/InstallationSettings.h"
#include "forms/DesignedControls.h"
#include "forms/DialogFrame.h"
#include "forms/ErrorHandler.h"
#include "forms/MessageBox.h"
#include "forms/SharedState.h"
#include "net/DistributorMail.h"
#include "net/HttpClient.h"
#include "net/OrderMailWindow.h"
#include "net/PriceListUpdate.h"
#include "net/PriceListWindow.h"
#include "net/SmtpClient.h"
#include "order/OrderDocument.h"
#include "platform/TextCodec.h"

#include <QCloseEvent>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QShowEvent>
#include <QStyle>

namespace kv {
namespace {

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

QString updateServer(const QString& dataDir)
{
    const QString server = readInstallationSetting(dataDir, "UpdateServer");
    if (server.trimmed().isEmpty())
        throw Error(QStringLiteral("В настройках установки (%1) не указан сервер обновлений "
                                   "UpdateServer.")
                        .arg(QString::fromLatin1(kInstallationFile)));
    return server.trimmed();
}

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
    if (!event->spontaneous())
        runGuarded([this] { FormShow(); });
}

void TForm4::FormShow()
{
    Label1->setText(m_state.questionText);
    Label1->adjustSize();
}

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
    done(QDialog::Rejected);
    for (QPushButton* answer : {BitBtn1, BitBtn4, BitBtn3})
        answer->hide();
}

void TForm4::BitBtn1Click()
{
    runTransfer([this] { updatePriceList(); });
}

void TForm4::BitBtn4Click()
{
    runTransfer([this] { sendOrder(); });
}

void TForm4::BitBtn3Click()
{
    runTransfer([this] { sendAssortmentRequest(); });
}

void TForm4::runTransfer(const std::function<void()>& operation)
{
    if (m_running)
        return;
    m_running = true;
    m_closeRequested = false;
    m_transfer.reset();
    for (QPushButton* answer : {BitBtn1, BitBtn4, BitBtn3})
        answer->setEnabled(false);
    try {
        operation();
    } catch (const TransferCancelled&) {
        // The user asked for it: nothing to report.
    } catch (...) {
        reportException(std::current_exception());
    }
    m_running = false;
    for (QPushButton* answer : {BitBtn1, BitBtn4, BitBtn3})
        answer->setEnabled(true);
    if (m_closeRequested)
        closeDialog();
}

void TForm4::updatePriceList()
{
    const QString& dataDir = m_state.dataDir;
    const std::optional<HttpProxy> proxy = readUpdateProxy(dataDir, m_secrets);
    const QString server = updateServer(dataDir);
    HttpClient client(m_transfer);
    if (proxy)
        client.setProxy(*proxy);

    ProgressBar1->setValue(50);
    stat->setText(QStringLiteral("Работаю..."));
    stat->adjustSize();
    stat->show();

    {
        // Once the files are in place, or the work has stopped, the status line goes.
        const auto workDone = qScopeGuard([this] { stat->hide(); });
        PriceListUpdate update(dataDir, m_state.priceTableName, m_state.priceColumn);
        update.download(client, server);
        m_priceListWindow->closeCatalogue();
        try {
            update.install();
        } catch (const Error&) {
            m_priceListWindow->reopenCatalogue();
            throw;
        }
    }
    m_priceListWindow->showNewPriceList();
    ProgressBar1->setValue(100);
    m_priceListWindow->showNews();
    showMessage(QStringLiteral("Прайс-лист обновлен!"));
    m_priceListWindow->startNewsBlinking();
}

QString TForm4::orderDocumentPath() const
{
    return QDir(m_state.dataDir).filePath(QString::fromLatin1(kOrderDocumentFile));
}

void TForm4::sendOrder()
{
    const ShownOrderGrid grid = m_orderMailWindow->shownOrderGrid();
    OrderDocumentSource source{grid.cells,
                               grid.columnWidths,
                               grid.rowHeight,
                               m_state.profile.org,
                               m_state.profile.region,
                               m_state.orderTotal,
                               QDateTime::currentDateTime()};
    QStringList document;
    BuildOrderHtml(source, document);
    writeLinesCp1251(orderDocumentPath(), document);
    ProgressBar1->setValue(50);

    if (readSetting(m_state.dataDir, QStringLiteral("OptionsConnect"), QStringLiteral("FlagAlt1"),
                    QString()) == QLatin1String("1")) {
        showMessage(QStringLiteral("Работа через ПРОКСИ! Для отправки заказа ВЫГРУЗИТЕ его и "
                                   "отправьте на E-Mail: ") +
                    readInstallationSetting(m_state.dataDir, "OrderMailbox") +
                    QStringLiteral(" в теме письма ОБЯЗАТЕЛЬНО укажите \"ZAKAZ от "
                                   "название_вашей_организации\""));
        ProgressBar1->setValue(0);
        return;
    }
    const InstallationSettings settings = readInstallationSettings(m_state.dataDir, m_secrets);
    if (!mailToDistributor(settings, orderMail(m_state.profile, settings, orderDocumentPath(),
                                               QDateTime::currentDateTime())))
        return;
    ProgressBar1->setValue(100);
    showMessage(QStringLiteral("Заказ отправлен!"));
}

void TForm4::sendAssortmentRequest()
{
    ProgressBar1->setValue(50);
    if (readSetting(m_state.dataDir, QStringLiteral("OptionsConnect"), QStringLiteral("FlagAlt1"),
                    QStringLiteral("1")) == QLatin1String("1")) {
        ProgressBar1->setValue(0);
        showMessage(QStringLiteral("Работа через ПРОКСИ! Отправка заявки не поддерживается! Вы "
                                   "можете сделать это через Web-форму на нашем сайте!"));
        return;
    }
    const InstallationSettings settings = readInstallationSettings(m_state.dataDir, m_secrets);
    const MailMessage mail =
        assortmentRequestMail(m_state.profile, settings, m_orderMailWindow->assortmentRequest(),
                              orderDocumentPath(), QDateTime::currentDateTime());
    if (!mailToDistributor(settings, mail))
        return;
    ProgressBar1->setValue(100);
    showMessage(QStringLiteral("Заказ отправлен!"));
}

bool TForm4::mailToDistributor(const InstallationSettings& settings, const MailMessage& mail)
{
    SmtpClient client(m_transfer);
    try {
        sendToDistributor(client, settings, mail);
    } catch (const SmtpFailure& failure) {
        // A server that could not be reached goes to the default handler; what the server
        // refused once connected is told here.
        if (failure.stage() == SmtpFailure::Stage::Connecting)
            throw;
        showMessage(failure.message());
        return false;
    }
    return true;
}

} // namespace kv
