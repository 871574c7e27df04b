#include "forms/AboutWindow.h"

#include "config/InstallationSettings.h"
#include "forms/DesignedControls.h"
#include "forms/DesignedPlacement.h"
#include "forms/DialogFrame.h"
#include "forms/ErrorHandler.h"
#include "forms/Pictures.h"
#include "forms/ProgramVersion.h"
#include "forms/SharedState.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>

#include <algorithm>

namespace kv {
namespace {

constexpr QSize kClientSize(524, 304);
// The designed distance of the rightmost controls to the frame's right edge.
constexpr int kFrameMargin = 11;

QFont boldFont(QFont font)
{
    font.setBold(true);
    return font;
}

QLabel* wrappedText(const QString& text, const char* name, QWidget* parent)
{
    auto* label = named(new QLabel(text, parent), name);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

// Without a mailbox the suggestions go through the website; without either the sentence is
// left out rather than name an empty address.
QString suggestionText(const QString& mailbox, const QString& webSite)
{
    const QString invitation = QStringLiteral("Мы постоянно совершенствуем это приложение, и если "
                                              "у вас есть конструктивные предложения по "
                                              "функциональности, то присылайте их ");
    if (!mailbox.trimmed().isEmpty())
        return invitation + QStringLiteral("на адрес: %1 . В теме письма ОБЯЗАТЕЛЬНО укажите "
                                           "\"ПО Система заказов\"")
                                .arg(mailbox.trimmed());
    if (!webSite.trimmed().isEmpty())
        return invitation + QStringLiteral("через наш сайт %1.").arg(webSite.trimmed());
    return {};
}

// The designed place, made taller where this platform's fonts need another line or a pixel
// or two for the text.
void placeWrapped(QLabel* text, const QRect& designed)
{
    text->setGeometry(
        QRect(designed.topLeft(),
              QSize(designed.width(),
                    std::max(designed.height(), text->heightForWidth(designed.width())))));
}

const QRect kSuggestionPlace(16, 96, 489, 49);

} // namespace

TFmAbout1::TFmAbout1(const SharedState& state, QWidget* parent) : QDialog(parent), m_state(state)
{
    setObjectName(QStringLiteral("FmAbout1"));
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    setUpDialogFrame(*this, QStringLiteral("О программе"), kClientSize, CaptionButtons::None);

    gb1ver = named(new QGroupBox(QStringLiteral("версия"), this), "gb1ver");
    gb1ver->setGeometry(QRect(QPoint(0, 0), kClientSize));
    createTexts();
    createPictures();

    BitBtn1 = named(new QPushButton(QStringLiteral("Закрыть"), gb1ver), "BitBtn1");
    BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    // The window has a fixed size: the logo stays at the top right and the button at the
    // bottom by keeping their designed places.
    BitBtn1->setGeometry(192, 248, 145, 41);
    Image1->setGeometry(408, 8, 105, 89);
    Image2->setGeometry(237, 177, 48, 48);
    Label1->setGeometry(104, 8, 297, 24);
    placeWrapped(StaticText1, QRect(16, 40, 385, 49));
    placeWrapped(StaticText2, kSuggestionPlace);
    placeWrapped(StaticText3, QRect(16, 152, 489, 25));
    placeAutoSized(Label3, QPoint(16, 200));
    placeAutoSized(Label4, QPoint(16, 229));
    // This platform's fonts are wider than the designed ones: the company line moves left as
    // far as it must to stay inside the frame.
    const QSize companySize = Label2->sizeHint();
    Label2->setGeometry(
        QRect(QPoint(std::min(392, kClientSize.width() - kFrameMargin - companySize.width()), 184),
              companySize));

    connect(BitBtn1, &QPushButton::clicked, this, guarded([this] { BitBtn1Click(); }));
}

void TFmAbout1::createTexts()
{
    Label1 = named(new QLabel(QStringLiteral("Система заказов КВОРД-Сервис"), gb1ver), "Label1");
    Label1->setAlignment(Qt::AlignCenter);
    QFont large = boldFont(font());
    large.setPointSize(11);
    Label1->setFont(large);
    setTextColour(Label1, Qt::blue);

    StaticText1 = wrappedText(
        QStringLiteral("Позволяет динамически работать с прайс-листом, обновлять его одним кликом "
                       "мыши и отправлять заказы. Так же существуют некоторые дополнительные "
                       "возможности (вкладка \"Сервис\")."),
        "StaticText1", gb1ver);
    // The mailbox comes from the installation at every showing.
    StaticText2 = wrappedText(QString(), "StaticText2", gb1ver);
    StaticText3 = wrappedText(QStringLiteral("Настоятельно рекомендуем периодически проверять на "
                                             "нашем сайте обновления к данному приложению."),
                              "StaticText3", gb1ver);

    Label2 = named(new QLabel(QStringLiteral("компания КВОРД-Сервис"), gb1ver), "Label2");
    setTextColour(Label2, Qt::blue);
    const QColor green(0, 128, 0);
    Label3 = named(new QLabel(QStringLiteral("Разработка и поддержка Kvaltor."), gb1ver), "Label3");
    Label4 = named(
        new QLabel(QStringLiteral("Telegram: +7 900 000-00-00, e-mail: support@kvaltor.example"),
                   gb1ver),
        "Label4");
    for (QLabel* credit : {Label3, Label4}) {
        credit->setFont(boldFont(font()));
        setTextColour(credit, green);
    }
}

void TFmAbout1::createPictures()
{
    Image1 = named(new QLabel(gb1ver), "Image1");
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setPixmap(fittedPicture(logoPicture(), QSize(105, 89)));
    Image2 = named(new QLabel(gb1ver), "Image2");
    Image2->setAlignment(Qt::AlignCenter);
    Image2->setPixmap(iconPicture());
}

void TFmAbout1::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous show is the window coming back from being minimised, not a new showing.
    if (!event->spontaneous())
        runGuarded([this] { FormShow(); });
}

void TFmAbout1::FormShow()
{
    gb1ver->setTitle(programVersionText());
    StaticText2->setText(
        suggestionText(readInstallationSetting(m_state.dataDir, "SuggestionMailbox"),
                       readInstallationSetting(m_state.dataDir, "WebSite")));
    placeWrapped(StaticText2, kSuggestionPlace);
}

void TFmAbout1::BitBtn1Click()
{
    reject();
}

} // namespace kv
