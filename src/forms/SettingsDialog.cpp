#include "forms/SettingsDialog.h"

#include "config/ProgramSettings.h"
#include "forms/DesignedControls.h"
#include "forms/DesignedPlacement.h"
#include "forms/DialogFrame.h"
#include "forms/ErrorHandler.h"
#include "forms/SharedState.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>

#include <limits>

namespace kv {
namespace {

constexpr QSize kClientSize(414, 297);
// What clearing "Отключить подсветку" gives the period back.
constexpr int kHighlightDaysWhenOn = 90;
// A labelled edit's caption sits this far above its field.
constexpr int kLabelSpacing = 3;

// A field with its caption above it; the caption is the field's buddy, so Alt+letter and
// screen readers find the field by it.
QLineEdit* labelledEdit(QWidget* parent, const QString& caption, const char* name,
                        const char* labelName, const QRect& field, QLabel*& label)
{
    auto* edit = named(new QLineEdit(parent), name);
    label = named(new QLabel(caption, parent), labelName);
    label->setBuddy(edit);
    const QSize labelSize = label->sizeHint();
    label->setGeometry(
        QRect(QPoint(field.left(), field.top() - kLabelSpacing - labelSize.height()), labelSize));
    edit->setGeometry(field);
    return edit;
}

} // namespace

TFormSettings::TFormSettings(SharedState& state, SecretProtector& secrets, QWidget* parent)
    : QDialog(parent), m_state(state), m_secrets(secrets)
{
    setObjectName(QStringLiteral("FormSettings"));
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    setUpDialogFrame(*this, QStringLiteral("Настройки"), kClientSize, CaptionButtons::None);

    // The window has a fixed size: every control keeps its designed place.
    PageControl1 = named(new QTabWidget(this), "PageControl1");
    PageControl1->setGeometry(QRect(QPoint(0, 0), kClientSize));
    createGeneralPage();
    createConnectionPage();
    createButtons();
    connectHandlers();
}

void TFormSettings::createGeneralPage()
{
    TabSheet2 = named(new QWidget, "TabSheet2");
    PageControl1->addTab(TabSheet2, QStringLiteral("Общие настройки"));

    StaticText1 = named(new QLabel(QStringLiteral("Период за который подсвечивать новые позиции "
                                                  ": (подсвечиваются красным цветом)"),
                                   TabSheet2),
                        "StaticText1");
    StaticText1->setAlignment(Qt::AlignCenter);
    StaticText1->setWordWrap(true);
    QFont bold = font();
    bold.setBold(true);
    StaticText1->setFont(bold);
    setTextColour(StaticText1, QColor(0, 0, 128));
    StaticText1->setGeometry(QRect(16, 8, 361, 33));

    speminusdate1 = named(new QSpinBox(TabSheet2), "speminusdate1");
    // No bounds of its own: whatever whole number the file holds is shown as it is; the
    // negative ones become 0 through the change handler.
    speminusdate1->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    speminusdate1->setSingleStep(1);
    speminusdate1->setToolTip(
        QStringLiteral("Позволяет визуально информировать о новинках в прайс-листе"));
    speminusdate1->setGeometry(QRect(16, 42, 65, 22));

    Label2 = named(new QLabel(QStringLiteral("дней"), TabSheet2), "Label2");
    placeAutoSized(Label2, QPoint(88, 45));

    cbminusdateoff1 =
        named(new QCheckBox(QStringLiteral("Отключить подсветку"), TabSheet2), "cbminusdateoff1");
    placeCaptioned(cbminusdateoff1, QRect(216, 45, 161, 17));

    cbexcel1 =
        named(new QCheckBox(QStringLiteral("Использовать MS Excel для выгрузки заказа"), TabSheet2),
              "cbexcel1");
    placeCaptioned(cbexcel1, QRect(16, 72, 305, 17));
}

void TFormSettings::createConnectionPage()
{
    TabSheet1 = named(new QWidget, "TabSheet1");
    PageControl1->addTab(TabSheet1, QStringLiteral("Настройки соединения"));

    Label1 =
        named(new QLabel(QStringLiteral("HTTP прокси (обновление прайса)"), TabSheet1), "Label1");
    placeAutoSized(Label1, QPoint(8, 0));

    CheckBox1 = named(new QCheckBox(QStringLiteral("Использовать прокси"), TabSheet1), "CheckBox1");
    placeCaptioned(CheckBox1, QRect(8, 16, 137, 17));
    CheckBox2 =
        named(new QCheckBox(QStringLiteral("Требуется имя и пароль"), TabSheet1), "CheckBox2");
    placeCaptioned(CheckBox2, QRect(8, 32, 145, 17));
    cbalt1 =
        named(new QCheckBox(QStringLiteral("Альтернативная отправка заказа"), TabSheet1), "cbalt1");
    placeCaptioned(cbalt1, QRect(192, 16, 193, 17));
    // Never shown: it only carries FlagAlt1, which follows the proxy box when the user ticks
    // or clears it.
    cbalt1->hide();

    lbHostH = labelledEdit(TabSheet1, QStringLiteral("Хост"), "lbHostH", "lbHostHLabel",
                           QRect(8, 64, 121, 19), lbHostHLabel);
    lbPortH = labelledEdit(TabSheet1, QStringLiteral("Порт"), "lbPortH", "lbPortHLabel",
                           QRect(136, 64, 49, 19), lbPortHLabel);
    lbUsernameH = labelledEdit(TabSheet1, QStringLiteral("Имя пользователя"), "lbUsernameH",
                               "lbUsernameHLabel", QRect(8, 104, 177, 19), lbUsernameHLabel);
    lbPassH = labelledEdit(TabSheet1, QStringLiteral("Пароль"), "lbPassH", "lbPassHLabel",
                           QRect(8, 144, 177, 19), lbPassHLabel);
    lbPassH->setEchoMode(QLineEdit::Password);
    // An asterisk for every character, whatever mask the style would draw.
    lbPassH->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
}

void TFormSettings::createButtons()
{
    BitBtn2 = named(new QPushButton(QStringLiteral("Сохранить"), this), "BitBtn2");
    BitBtn2->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    BitBtn1 = named(new QPushButton(QStringLiteral("Закрыть"), this), "BitBtn1");
    BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    // Over the lower part of the page control.
    BitBtn2->setGeometry(64, 216, 113, 41);
    BitBtn1->setGeometry(216, 216, 113, 41);
    BitBtn2->raise();
    BitBtn1->raise();
}

void TFormSettings::connectHandlers()
{
    connect(BitBtn2, &QPushButton::clicked, this, guarded([this] { BitBtn2Click(); }));
    connect(BitBtn1, &QPushButton::clicked, this, guarded([this] { BitBtn1Click(); }));
    // On the change of state, so a click, the space bar and a screen reader's toggle couple
    // alike; FormShow loads the boxes with their signals blocked, so loading couples nothing.
    connect(CheckBox1, &QCheckBox::toggled, this,
            guarded([this](bool checked) { CheckBox1Click(checked); }));
    connect(cbminusdateoff1, &QCheckBox::toggled, this,
            guarded([this](bool checked) { cbminusdateoff1Click(checked); }));
    connect(speminusdate1, &QSpinBox::valueChanged, this,
            guarded([this](int days) { speminusdate1Change(days); }));
}

void TFormSettings::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous show is the window coming back from being minimised, not a new showing.
    if (!event->spontaneous())
        runGuarded([this] { FormShow(); });
}

void TFormSettings::FormShow()
{
    const LoadedProgramSettings loaded = readProgramSettings(m_state.dataDir, m_secrets);
    const ProgramSettings& settings = loaded.settings;
    const QSignalBlocker loadingProxy(CheckBox1);
    const QSignalBlocker loadingHighlightOff(cbminusdateoff1);
    CheckBox1->setChecked(settings.proxyOn);
    CheckBox2->setChecked(settings.proxyAuthenticationOn);
    cbalt1->setChecked(settings.alternativeSendingOn);
    cbminusdateoff1->setChecked(settings.highlightOff);
    cbexcel1->setChecked(settings.excelExportOn);
    speminusdate1->setValue(settings.highlightDays);
    lbHostH->setText(settings.proxyHost);
    lbPortH->setText(settings.proxyPort);
    lbUsernameH->setText(settings.proxyUserName);
    lbPassH->setText(settings.proxyPassword);
    cbalt1->setEnabled(!CheckBox1->isChecked());
    speminusdate1->setEnabled(!cbminusdateoff1->isChecked());

    if (!loaded.problem.isEmpty()) {
        // Told once the dialog is on screen, so the user sees where to enter the password.
        QTimer::singleShot(0, this, [problem = loaded.problem] { reportError(problem); });
    }
}

ProgramSettings TFormSettings::controlValues() const
{
    ProgramSettings settings;
    settings.proxyOn = CheckBox1->isChecked();
    settings.proxyAuthenticationOn = CheckBox2->isChecked();
    settings.alternativeSendingOn = cbalt1->isChecked();
    settings.highlightOff = cbminusdateoff1->isChecked();
    settings.excelExportOn = cbexcel1->isChecked();
    // The box's last whole number: an empty box or a lone sign keeps the value before it, so
    // the file never gets a period start-up cannot read.
    settings.highlightDays = speminusdate1->value();
    settings.proxyHost = lbHostH->text();
    settings.proxyPort = lbPortH->text();
    settings.proxyUserName = lbUsernameH->text();
    settings.proxyPassword = lbPassH->text();
    return settings;
}

void TFormSettings::BitBtn2Click()
{
    const ProgramSettings settings = controlValues();
    writeProgramSettings(m_state.dataDir, m_secrets, settings);
    // Only once the file holds the new period, so the catalogue and the file never disagree.
    m_state.highlightDays = settings.highlightDays;
    accept();
}

void TFormSettings::BitBtn1Click()
{
    reject();
}

void TFormSettings::CheckBox1Click(bool checked)
{
    cbalt1->setChecked(checked);
    cbalt1->setEnabled(!checked);
}

void TFormSettings::speminusdate1Change(int days)
{
    if (days < 0)
        speminusdate1->setValue(0);
}

void TFormSettings::cbminusdateoff1Click(bool checked)
{
    speminusdate1->setValue(checked ? 0 : kHighlightDaysWhenOn);
    speminusdate1->setEnabled(!checked);
}

} // namespace kv
