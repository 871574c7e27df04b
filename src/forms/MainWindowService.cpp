// The service page of the main window: the form in which the customer asks the distributor to
// stock missing goods, and the two buttons that mail to the distributor (the request and the
// order), both of which ask in the question dialog first.
#include "forms/MainWindow.h"

#include "forms/Anchoring.h"
#include "forms/DesignedControls.h"
#include "forms/DesignedPlacement.h"
#include "forms/ErrorHandler.h"
#include "forms/TransferDialog.h"
#include "order/TextGridModel.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTableView>

#include <algorithm>
#include <cstdlib>

namespace kv {
namespace {

// The page inside PageControl2, as designed.
constexpr QSize kServicePageClientSize(995, 609);
constexpr QSize kFrameSize(977, 601);
constexpr QSize kFormSize(953, 345);
constexpr QSize kFieldSize(457, 19);
// Room kept between a caption and the right edge of its frame when the caption's font is
// wider than the designed one.
constexpr int kRightMargin = 8;

const QString kServiceExplanation = QStringLiteral(
    "Расширяем ассортимент вместе! Теперь Вы можете запросить на наш склад недостающую Вам "
    "позицию и мы будем держать ее для вас в наличии! Для этого заполните приведенные ниже поля "
    "и нажмите кнопку \"ОТПРАВИТЬ ЗАЯВКУ\". Наши менеджеры свяжутся с Вами в ближайшее время, и "
    "после согласования по цене, указанная Вами позиция будет включена в список постоянного "
    "ассоримента. Как только интересующая Вас позиция поступит на склад мы Вас известим, и "
    "сделаем все от нас зависящее, что бы она всегда была на нашем складе и доступна для "
    "заказа.");

QLabel* label(const QString& text, const char* name, QWidget* parent, const QFont& font,
              const QColor& colour)
{
    auto* result = named(new QLabel(text, parent), name);
    result->setFont(font);
    setTextColour(result, colour);
    return result;
}

// One line of text per field: a line break pasted into a single-line field would otherwise
// split its line of the request.
QString singleLine(QString text)
{
    for (const QChar lineBreak : {QChar(u'\r'), QChar(u'\n'), QChar(QChar::LineSeparator),
                                  QChar(QChar::ParagraphSeparator)})
        text.replace(lineBreak, QLatin1Char(' '));
    return text;
}

// The organisation field is drawn on the colour of caption text. Where the theme's text colour
// would not show on it (a dark theme), it takes the colour drawn on that background elsewhere.
void useCaptionTextBackground(QWidget* field)
{
    QPalette palette = field->palette();
    const QColor background = palette.color(QPalette::HighlightedText);
    palette.setColor(QPalette::Base, background);
    const int contrast =
        std::abs(palette.color(QPalette::Text).lightness() - background.lightness());
    if (contrast < 96)
        palette.setColor(QPalette::Text, palette.color(QPalette::Highlight));
    field->setPalette(palette);
}

} // namespace

void TForm1::createServicePage()
{
    const QString family = font().family();
    const QFont heading = designedFont(family, 19);
    const QFont text = designedFont(family, 16);

    TabSheet3->resize(kServicePageClientSize);
    GroupBox6 = named(new QGroupBox(TabSheet3), "GroupBox6");
    (new Anchoring(TabSheet3, kServicePageClientSize))
        ->place(GroupBox6, QRect(QPoint(8, 0), kFrameSize), kAllSides);
    auto* frame = new Anchoring(GroupBox6, kFrameSize);

    Label4 = label(QStringLiteral("Новая услуга компании КВОРД-Сервис!"), "Label4", GroupBox6,
                   heading, Qt::blue);
    Label4->setAlignment(Qt::AlignCenter);
    placeAutoSizedWithin(*frame, Label4, QPoint(320, 9), kFrameSize.width() - kRightMargin);

    StaticText3 = named(new QLabel(kServiceExplanation, GroupBox6), "StaticText3");
    StaticText3->setFont(text);
    StaticText3->setWordWrap(true);
    StaticText3->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // A font wider than the designed one needs more lines: the box then grows downwards so
    // that none is cut.
    constexpr QRect explanation(8, 33, 961, 113);
    frame->place(StaticText3,
                 QRect(explanation.topLeft(),
                       QSize(explanation.width(),
                             std::max(explanation.height(),
                                      StaticText3->heightForWidth(explanation.width())))));

    GroupBox7 = named(new QGroupBox(GroupBox6), "GroupBox7");
    frame->place(GroupBox7, QRect(QPoint(16, 144), kFormSize));
    auto* form = new Anchoring(GroupBox7, kFormSize);
    // The explanation's last line reaches down to the form frame's top edge.
    StaticText3->raise();
    // Each caption sits right above its field.
    const auto field = [&](QWidget* control, const char* captionName, const QString& caption,
                           QPoint topLeft, QSize size) {
        QLabel* shown = label(caption, captionName, GroupBox7, heading, Qt::blue);
        const QSize captionSize = shown->sizeHint();
        form->place(shown,
                    QRect(QPoint(topLeft.x(), topLeft.y() - captionSize.height()), captionSize));
        form->place(control, QRect(topLeft, size));
        return shown;
    };
    const auto lineEdit = [this](const char* name) {
        return named(new QLineEdit(GroupBox7), name);
    };
    lborg = lineEdit("lborg");
    useCaptionTextBackground(lborg);
    Label3 = field(lborg, "Label3", QStringLiteral("Организация"), QPoint(8, 53), kFieldSize);
    lbmail = lineEdit("lbmail");
    Label10 = field(lbmail, "Label10", QStringLiteral("Ваш E-Mail"), QPoint(8, 105), kFieldSize);
    lbcity = lineEdit("lbcity");
    Label14 = field(lbcity, "Label14", QStringLiteral("Город"), QPoint(8, 153), kFieldSize);
    lbnaim = lineEdit("lbnaim");
    Label15 = field(lbnaim, "Label15", QStringLiteral("Наименование позиции"), QPoint(8, 205),
                    kFieldSize);
    lbproiz = lineEdit("lbproiz");
    Label16 =
        field(lbproiz, "Label16", QStringLiteral("Производитель"), QPoint(8, 258), kFieldSize);
    lbpart = lineEdit("lbpart");
    Label17 = field(lbpart, "Label17", QStringLiteral("Парт-номер (номер производителя)"),
                    QPoint(8, 306), kFieldSize);
    lbperiod = lineEdit("lbperiod");
    Label18 = field(lbperiod, "Label18", QStringLiteral("Планируемая периодичность закупок"),
                    QPoint(488, 53), kFieldSize);
    lbobem = lineEdit("lbobem");
    Label19 = field(lbobem, "Label19", QStringLiteral("Планируемый объем за период (шт)"),
                    QPoint(488, 105), kFieldSize);
    reprime4 = named(new QPlainTextEdit(GroupBox7), "reprime4");
    reprime4->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Label9 = field(reprime4, "Label9", QStringLiteral("Примечание (не обязательно)"),
                   QPoint(488, 168), QSize(457, 57));

    BitBtn8 = named(new QPushButton(QStringLiteral("Отправить заявку"), GroupBox7), "BitBtn8");
    BitBtn8->setIcon(BitBtn8->style()->standardIcon(QStyle::SP_DialogApplyButton));
    BitBtn8->setFont(designedFont(family, 19, true));
    form->place(BitBtn8, QRect(496, 280, 449, 49));

    Label11 = label(QStringLiteral("Постарайтесь заполнить все значимые поля, это ускорит "
                                   "обработку запроса!"),
                    "Label11", GroupBox6, text, Qt::red);
    placeAutoSizedWithin(*frame, Label11, QPoint(16, 509), kFrameSize.width() - kRightMargin);
    Label12 = label(QStringLiteral("Благодарим за сотрудничество! Компания КВОРД-Сервис."),
                    "Label12", GroupBox6, designedFont(family, 13), Qt::blue);
    placeAutoSizedWithin(*frame, Label12, QPoint(600, 565), kFrameSize.width() - kRightMargin,
                         kRightBottom);
}

void TForm1::connectServiceHandlers()
{
    connect(BitBtn8, &QPushButton::clicked, this, guarded([this] { BitBtn8Click(); }));
    connect(BitBtn2, &QPushButton::clicked, this, guarded([this] { BitBtn2Click(); }));
}

void TForm1::BitBtn8Click()
{
    TForm4& question = *m_windows.transferDialog;
    question.ask(QStringLiteral("Отправить заявку?"), question.BitBtn3);
}

void TForm1::BitBtn2Click()
{
    TForm4& question = *m_windows.transferDialog;
    question.ask(QStringLiteral("Отправить заказ?"), question.BitBtn4);
}

ShownOrderGrid TForm1::shownOrderGrid() const
{
    ShownOrderGrid shown;
    shown.cells = m_orderGrid->grid();
    for (int column = 0; column < shown.cells.columnCount(); ++column)
        shown.columnWidths.append(StringGrid1->columnWidth(column));
    shown.rowHeight = StringGrid1->verticalHeader()->defaultSectionSize();
    return shown;
}

AssortmentRequest TForm1::assortmentRequest() const
{
    return {singleLine(lborg->text()),    singleLine(lbmail->text()),  singleLine(lbcity->text()),
            singleLine(lbnaim->text()),   singleLine(lbproiz->text()), singleLine(lbpart->text()),
            singleLine(lbperiod->text()), singleLine(lbobem->text()),  reprime4->toPlainText()};
}

} // namespace kv
