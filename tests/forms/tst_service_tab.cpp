// The service page of the main window: the assortment request form as designed, its frame
// following the window, the two mail buttons opening the question dialog with their own "ДА",
// and what the window hands to the order mail and the request (the form's texts, the order
// grid as shown). The window starts on a price table written by python3-dbf and an order
// restored from temp.zak.
#include "config/IniFile.h"
#include "config/ProtectedValue.h"
#include "forms/MainWindow.h"
#include "forms/MessageBox.h"
#include "forms/ProgramDialogs.h"
#include "forms/TransferDialog.h"
#include "forms/support/MessageRecorder.h"
#include "forms/support/ModalAnswer.h"
#include "forms/support/ProgramWindows.h"
#include "order/TextGridModel.h"
#include "platform/TextCodec.h"
#include "support/OneLineInstallation.h"
#include "support/PriceTableWriter.h"
#include "support/SavedOrderFixture.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QGroupBox>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cstdlib>
#include <functional>
#include <memory>

using namespace kv;
using test::control;

namespace {

// init() writes this name into the installation, and organisationRefilledOnPageChange() expects it
// back in lborg. It holds double quotes, so they have to survive being stored and read again.
const QString kOrg = QStringLiteral("ООО \"Ромашка\"");

// Compared with the whole text of StaticText3, so the pieces must join to exactly what is shown.
// Each piece but the last ends in the blank that separates it from the next; dropping one would
// run two words together and fail the "explanation" row.
const QString kExplanation = QStringLiteral(
    "Расширяем ассортимент вместе! Теперь Вы можете запросить на наш склад недостающую Вам "
    "позицию и мы будем держать ее для вас в наличии! Для этого заполните приведенные ниже поля "
    "и нажмите кнопку \"ОТПРАВИТЬ ЗАЯВКУ\". Наши менеджеры свяжутся с Вами в ближайшее время, и "
    "после согласования по цене, указанная Вами позиция будет включена в список постоянного "
    "ассоримента. Как только интересующая Вас позиция поступит на склад мы Вас известим, и "
    "сделаем все от нас зависящее, что бы она всегда была на нашем складе и доступна для "
    "заказа.");

// How a control's size follows from the design.
enum Sizing
{
    // Position and size are both compared with the design.
    kDesignedSize,
    kSizedToText,   // only the top-left corner is designed
    kTallerForText, // the designed box, grown downwards when the text needs more lines
};
// Room a caption keeps from its frame's right edge.
constexpr int kFrameBorder = 8;

// The request form's single-line fields, top to bottom, left column first.
const QList<const char*> kLineFields{"lborg",   "lbmail", "lbcity",   "lbnaim",
                                     "lbproiz", "lbpart", "lbperiod", "lbobem"};

using Program = test::ProgramWindows;

// Flattens the request in the order of kLineFields, with the note last, so one index means the
// same field on both sides of the comparison: index 2 is lbcity when typing and request.city when
// reading. A field added to one list has to be added at the same place in the other.
QStringList fieldsOf(const AssortmentRequest& request)
{
    return {request.organisation, request.mailbox, request.city,
            request.goodsName,    request.maker,   request.partNumber,
            request.frequency,    request.volume,  request.note};
}

// Answers every showing of the dialog, not just the first: a handler connected twice would
// show it twice and must be seen, not hang the suite.
class EachShowing : public QObject
{
public:
    // Watches the dialog from construction until destruction, when Qt drops the event filter. Both
    // the dialog and whatever the answer captures are held by reference or used later, so they
    // must outlive this object.
    EachShowing(QDialog& dialog, std::function<void()> answer)
        : m_dialog(dialog), m_answer(std::move(answer))
    {
        dialog.installEventFilter(this);
    }
    int count() const { return m_count; }

protected:
    // Counts the Show events of the watched dialog and returns false for every event, so the
    // dialog still handles them as usual.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &m_dialog && event->type() == QEvent::Show) {
            ++m_count;
            // The Show event comes while the dialog is still being opened, so the answer waits for
            // the next turn of the event loop, when the buttons are in their shown state and a
            // click can end the dialog. The timer belongs to the dialog and is dropped with it,
            // but it uses this object, which must still exist when it fires.
            QTimer::singleShot(0, &m_dialog, [this] {
                m_answer();
                // An answer that did not close the dialog would keep the click that opened it from
                // returning, so the dialog is closed here.
                if (m_dialog.isVisible())
                    m_dialog.close();
            });
        }
        return false;
    }

private:
    QDialog& m_dialog;
    std::function<void()> m_answer;
    int m_count = 0;
};

} // namespace

// Each data row runs init(), the test function and cleanup() in turn. init() lays out a new
// installation on disk, the test opens the window on it with start(), and cleanup() fails the row
// if a message was recorded. Nothing written by one row is seen by the next.
class ServiceTabTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void designedControls_data();
    void designedControls();
    void fieldCaptions_data();
    void fieldCaptions();
    void explanationIsNotCut();
    void organisationFieldReadable_data();
    void organisationFieldReadable();
    void frameFollowsWindow();
    void questionDialog_data();
    void questionDialog();
    void assortmentRequest_data();
    void assortmentRequest();
    void shownOrderGrid_data();
    void shownOrderGrid();
    void organisationRefilledOnPageChange();

private:
    QString path(const QString& name) const { return m_folder->filePath(name); }
    std::unique_ptr<Program> start();

    // Built once in initTestCase() and laid out again by init() for each row, since the table
    // itself is the same for every test.
    QByteArray m_table;
    // Declared before m_secrets, so on destruction the protector goes first and the folder with
    // its key file after it.
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<SecretProtector> m_secrets;
    // Filled by the recorder that init() installs. It has to outlive that recorder, which is why
    // cleanup() removes the interceptor.
    QStringList m_messages;
};

void ServiceTabTest::initTestCase()
{
    // Set before the first window exists, so whatever formats or reads numbers through the default
    // locale follows Russian rules on any machine, for example a comma as the decimal sign.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    m_table = test::oneGoodsPriceTable();
}

// The order matters: the folder must exist before the key store and the installation are placed in
// it, and both must be there before a test calls start(), as the window reads its data while it is
// being built. If the folder cannot be made, QVERIFY leaves here and Qt Test skips the test
// function.
void ServiceTabTest::init()
{
    // Assigning the new folder deletes the one of the previous row with all its files.
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    m_secrets =
        std::make_unique<SecretProtector>(makeFileKeyStore(path(QStringLiteral("secret.key"))));
    test::layOutOneLineInstallation(m_folder->path(), m_table, kOrg);
    m_messages.clear();
    test::recordMessages(m_messages);
}

void ServiceTabTest::cleanup()
{
    // Removed before the comparison, because a failing QCOMPARE returns at once and would leave
    // the recorder installed.
    setMessageInterceptor({});
    // The test's window is a local of the test function and is gone by now, so messages from its
    // start, its use and its closing all count. A test that expects a message would have to take
    // it out of the list itself.
    QCOMPARE(m_messages, QStringList());
}

// The data folder is passed with a trailing '/', as the program joins file names straight to it.
// The caller owns the result. Tests that change the theme do so before this call, so that the
// window is built with it.
std::unique_ptr<Program> ServiceTabTest::start()
{
    return std::make_unique<Program>(m_folder->path() + QLatin1Char('/'), *m_secrets);
}

void ServiceTabTest::designedControls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pixels"); // 0: the window's font
    QTest::addColumn<bool>("bold");
    QTest::addColumn<QColor>("colour"); // invalid: the window's text colour
    QTest::addColumn<QRect>("designed");
    QTest::addColumn<Sizing>("sizing");

    // A default QColor is invalid, which designedControls() reads as "the window's own text
    // colour".
    const QColor plain;
    const QColor blue(Qt::blue);
    QTest::newRow("frame") << "GroupBox6"
                           << "TabSheet3"
                           << "" << 0 << false << plain << QRect(8, 0, 977, 601) << kDesignedSize;
    // Only the corner of this rectangle is used: with kSizedToText the size comes from the text,
    // so the zeros for width and height are not compared.
    QTest::newRow("heading") << "Label4"
                             << "GroupBox6"
                             << "Новая услуга компании КВОРД-Сервис!" << 19 << false << blue
                             << QRect(320, 9, 0, 0) << kSizedToText;
    QTest::newRow("explanation") << "StaticText3"
                                 << "GroupBox6" << kExplanation << 16 << false << plain
                                 << QRect(8, 33, 961, 113) << kTallerForText;
    QTest::newRow("form frame") << "GroupBox7"
                                << "GroupBox6"
                                << "" << 0 << false << plain << QRect(16, 144, 953, 345)
                                << kDesignedSize;
    QTest::newRow("hint") << "Label11"
                          << "GroupBox6"
                          << "Постарайтесь заполнить все значимые поля, это ускорит обработку "
                             "запроса!"
                          << 16 << false << QColor(Qt::red) << QRect(16, 509, 0, 0) << kSizedToText;
    QTest::newRow("closing line") << "Label12"
                                  << "GroupBox6"
                                  << "Благодарим за сотрудничество! Компания КВОРД-Сервис." << 13
                                  << false << blue << QRect(600, 565, 0, 0) << kSizedToText;
    QTest::newRow("send button") << "BitBtn8"
                                 << "GroupBox7"
                                 << "Отправить заявку" << 19 << true << plain
                                 << QRect(496, 280, 449, 49) << kDesignedSize;
}

// The page as designed: the service page has not been shown, so it keeps its designed size.
void ServiceTabTest::designedControls()
{
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QFETCH(QString, text);
    QFETCH(int, pixels);
    QFETCH(bool, bold);
    QFETCH(QColor, colour);
    QFETCH(QRect, designed);
    QFETCH(Sizing, sizing);
    auto program = start();
    TForm1& form = program->form;
    auto* widget = control<QWidget>(form, qPrintable(name));

    QCOMPARE(widget->parentWidget()->objectName(), parent);
    // Labels and buttons have a "text" property. A group box has none and keeps its caption as the
    // title, so it is asked for separately; for the two frames this checks that the title is
    // empty.
    if (const QVariant shown = widget->property("text"); shown.isValid())
        QCOMPARE(shown.toString(), text);
    else if (auto* box = qobject_cast<QGroupBox*>(widget))
        QCOMPARE(box->title(), text);
    // Zero leaves the size unchecked, since the window's font depends on the machine.
    if (pixels != 0)
        QCOMPARE(widget->font().pixelSize(), pixels);
    QCOMPARE(widget->font().bold(), bold);
    QCOMPARE(widget->palette().color(QPalette::WindowText),
             colour.isValid() ? colour : form.palette().color(QPalette::WindowText));
    const QRect place = widget->geometry();
    switch (sizing) {
    case kDesignedSize:
        QCOMPARE(place, designed);
        break;
    case kSizedToText: {
        QCOMPARE(widget->size(), widget->sizeHint()); // not cut
        QCOMPARE(place.y(), designed.y());
        // A caption keeps its designed corner unless its text would then reach into the
        // frame's right border; then it moves left just so far.
        const int room = widget->parentWidget()->width() - kFrameBorder;
        // For Label12 the frame is 977 wide, so room is 977 - 8 = 969. From x 600 a caption of up
        // to 369 pixels stays put. One of 400 would end at 1000, so it has to start at 569;
        // QRect::right() is then 968, and adding 1 gives 969.
        if (designed.x() + place.width() <= room)
            QCOMPARE(place.x(), designed.x());
        else
            QCOMPARE(place.right() + 1, room);
        break;
    }
    default: // the designed box, taller where the text needs more lines
        QCOMPARE(place.topLeft(), designed.topLeft());
        QCOMPARE(place.width(), designed.width());
        // With the design's 113 pixels, a text needing 95 leaves the height at 113 and one needing
        // 150 makes it 150. The expected height is thus computed from the fonts at hand.
        QCOMPARE(place.height(),
                 std::max(designed.height(), widget->heightForWidth(place.width())));
    }
    // Asked relative to the page, because isVisible() would be false for every control while the
    // page itself is not shown.
    QVERIFY(widget->isVisibleTo(form.TabSheet3));
}

void ServiceTabTest::fieldCaptions_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("captionText");
    QTest::addColumn<QRect>("designed");

    // The eight single-line fields share this size, so their rows give only the corner. The note
    // is a taller box and states its full rectangle.
    const QSize line(457, 19);
    QTest::newRow("organisation") << "lborg"
                                  << "Label3"
                                  << "Организация" << QRect(QPoint(8, 53), line);
    QTest::newRow("mail") << "lbmail"
                          << "Label10"
                          << "Ваш E-Mail" << QRect(QPoint(8, 105), line);
    QTest::newRow("city") << "lbcity"
                          << "Label14"
                          << "Город" << QRect(QPoint(8, 153), line);
    QTest::newRow("goods") << "lbnaim"
                           << "Label15"
                           << "Наименование позиции" << QRect(QPoint(8, 205), line);
    QTest::newRow("maker") << "lbproiz"
                           << "Label16"
                           << "Производитель" << QRect(QPoint(8, 258), line);
    QTest::newRow("part number") << "lbpart"
                                 << "Label17"
                                 << "Парт-номер (номер производителя)"
                                 << QRect(QPoint(8, 306), line);
    QTest::newRow("frequency") << "lbperiod"
                               << "Label18"
                               << "Планируемая периодичность закупок"
                               << QRect(QPoint(488, 53), line);
    QTest::newRow("volume") << "lbobem"
                            << "Label19"
                            << "Планируемый объем за период (шт)" << QRect(QPoint(488, 105), line);
    QTest::newRow("note") << "reprime4"
                          << "Label9"
                          << "Примечание (не обязательно)" << QRect(488, 168, 457, 57);
}

// Every field empty at its place in the form frame, its blue caption right above it, whole.
void ServiceTabTest::fieldCaptions()
{
    QFETCH(QString, field);
    QFETCH(QString, caption);
    QFETCH(QString, captionText);
    QFETCH(QRect, designed);
    auto program = start();
    TForm1& form = program->form;
    auto* edit = control<QWidget>(form, qPrintable(field));
    auto* label = control<QLabel>(form, qPrintable(caption));

    QCOMPARE(edit->parentWidget(), form.GroupBox7);
    QCOMPARE(edit->geometry(), designed);
    if (auto* note = qobject_cast<QPlainTextEdit*>(edit)) {
        QCOMPARE(note->toPlainText(), QString());
        QCOMPARE(note->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    } else {
        QCOMPARE(qobject_cast<QLineEdit*>(edit)->text(), QString());
    }

    QCOMPARE(label->parentWidget(), form.GroupBox7);
    QCOMPARE(label->text(), captionText);
    QCOMPARE(label->font().pixelSize(), 19);
    QVERIFY(!label->font().bold());
    QCOMPARE(label->palette().color(QPalette::WindowText), QColor(Qt::blue));
    QCOMPARE(label->x(), designed.x());
    // QRect::bottom() is the last row inside the label, so one more is the first row below it. For
    // the organisation field at y 53 the caption must end at row 52, with neither gap nor overlap.
    QCOMPARE(label->geometry().bottom() + 1, designed.top());
    QCOMPARE(label->size(), label->sizeHint());
    // Clear of the field above it and of the other column.
    for (QWidget* other : form.GroupBox7->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (other != edit && other != label && other->isVisibleTo(&form))
            QVERIFY2(!label->geometry().intersects(other->geometry()),
                     qPrintable(other->objectName()));
    }
}

// The explanation is word-wrapped; every line of it shows with the fonts on this machine,
// also where it reaches the form frame below it.
void ServiceTabTest::explanationIsNotCut()
{
    auto program = start();
    TForm1& form = program->form;
    QLabel* text = form.StaticText3;
    QVERIFY(text->wordWrap());
    QVERIFY2(text->heightForWidth(text->width()) <= text->height(),
             qPrintable(QString::number(text->heightForWidth(text->width()))));
    // Qt keeps sibling widgets in stacking order in children(): a later one is painted over an
    // earlier one.
    const QObjectList stacking = form.GroupBox6->children();
    // By design the explanation ends at 33 + 113 = 146 while the form frame starts at 144, and a
    // longer text reaches further. Placed below the frame in the stack, its last line could be
    // covered.
    QVERIFY(stacking.indexOf(text) > stacking.indexOf(form.GroupBox7));
}

void ServiceTabTest::organisationFieldReadable_data()
{
    QTest::addColumn<QColor>("base");
    QTest::addColumn<QColor>("text");
    QTest::addColumn<QColor>("highlight");
    QTest::addColumn<QColor>("highlightedText");
    QTest::newRow("light theme") << QColor(Qt::white) << QColor(Qt::black) << QColor(0, 120, 215)
                                 << QColor(Qt::white);
    QTest::newRow("dark theme") << QColor(30, 30, 30) << QColor(Qt::white) << QColor(0, 90, 160)
                                << QColor(Qt::white);
}

// The organisation field shows on the colour of caption text, and its text stays readable
// on it whatever the theme.
void ServiceTabTest::organisationFieldReadable()
{
    QFETCH(QColor, base);
    QFETCH(QColor, text);
    QFETCH(QColor, highlight);
    QFETCH(QColor, highlightedText);
    const QPalette before = QApplication::palette();
    // Runs on every way out, including the early return of a failed check, so later tests do not
    // inherit this theme. The window is created after the guard and is therefore destroyed before
    // the palette goes back.
    const auto restore = qScopeGuard([&] { QApplication::setPalette(before); });
    QPalette theme = before;
    theme.setColor(QPalette::Base, base);
    theme.setColor(QPalette::Text, text);
    theme.setColor(QPalette::Highlight, highlight);
    theme.setColor(QPalette::HighlightedText, highlightedText);
    QApplication::setPalette(theme);
    auto program = start();

    const QPalette shown = program->form.lborg->palette();
    QCOMPARE(shown.color(QPalette::Base), highlightedText);
    // Lightness runs from 0 to 255. Both themes have white highlighted text, so the field's
    // background is 255 and its text may be at most 159. In the dark theme the ordinary text
    // colour is white as well and would give a difference of 0, so simply keeping it fails.
    QVERIFY2(std::abs(shown.color(QPalette::Text).lightness() - highlightedText.lightness()) >= 96,
             qPrintable(shown.color(QPalette::Text).name()));
    // The other fields keep the theme's colours.
    QCOMPARE(program->form.lbmail->palette().color(QPalette::Base), base);
}

// The frame keeps its distance to every edge of the page, the closing line its distance to
// the frame's bottom right; the form frame keeps its place and size.
void ServiceTabTest::frameFollowsWindow()
{
    auto program = start();
    TForm1& form = program->form;
    form.PageControl1->setCurrentWidget(form.TabSheet2);
    // GroupBox6 sits on TabSheet3, yet selecting TabSheet2 has to bring it into view. The page
    // gets its real size only when shown, so the margins are measured after that.
    QTRY_VERIFY(form.GroupBox6->isVisible());
    // The distances to the parent's four edges. QRect's right() and bottom() lie inside the
    // rectangle, hence the - 1: a 977 by 601 frame at (8, 0) on a 995 by 609 page gives 995 - 984
    // - 1 = 10 and 609 - 600 - 1 = 8.
    const auto margins = [](const QWidget* widget) {
        const QSize parent = widget->parentWidget()->size();
        const QRect place = widget->geometry();
        return QMargins(place.left(), place.top(), parent.width() - place.right() - 1,
                        parent.height() - place.bottom() - 1);
    };
    QCOMPARE(margins(form.GroupBox6), QMargins(8, 0, 10, 8));
    const QMargins closingLine = margins(form.Label12);
    QCOMPARE(form.Label12->size(), form.Label12->sizeHint());
    // The line may have moved left of its designed 600 to fit its text, but not right, and it must
    // not pass the frame's edge. Later checks use this measured place, not the design, because it
    // depends on the fonts.
    QVERIFY2(closingLine.left() <= 600 && closingLine.right() >= 0,
             qPrintable(QStringLiteral("%1 %2").arg(closingLine.left()).arg(closingLine.right())));
    const QRect formFrame = form.GroupBox7->geometry();
    const QSize frameBefore = form.GroupBox6->size();

    const QSize growth(200, 150);
    form.resize(form.size() + growth);
    // The new size arrives through the event loop, so this waits for it. The frame takes the whole
    // growth, 200 by 150, and the checks below rely on the layout having settled.
    QTRY_COMPARE(form.GroupBox6->size(), frameBefore + growth);
    QCOMPARE(margins(form.GroupBox6), QMargins(8, 0, 10, 8));
    QCOMPARE(form.Label12->x(), closingLine.left() + growth.width());
    QCOMPARE(margins(form.Label12).right(), closingLine.right());
    QCOMPARE(margins(form.Label12).bottom(), closingLine.bottom());
    QCOMPARE(form.GroupBox7->geometry(), formFrame);
    QCOMPARE(form.BitBtn8->geometry(), QRect(496, 280, 449, 49));
}

void ServiceTabTest::questionDialog_data()
{
    QTest::addColumn<QStringList>("buttons"); // the main window's buttons, pressed in turn
    QTest::addColumn<QStringList>("questions");
    QTest::addColumn<QStringList>("answers"); // the "ДА" shown for each
    QTest::newRow("assortment request")
        << QStringList{"BitBtn8"} << QStringList{"Отправить заявку?"} << QStringList{"BitBtn3"};
    QTest::newRow("order") << QStringList{"BitBtn2"} << QStringList{"Отправить заказ?"}
                           << QStringList{"BitBtn4"};
    // The two mixed rows go through both orders on the same dialog, so a "ДА" or a question left
    // over from the first showing would be seen in the second.
    QTest::newRow("request after order")
        << QStringList{"BitBtn2", "BitBtn8"} << QStringList{"Отправить заказ?", "Отправить заявку?"}
        << QStringList{"BitBtn4", "BitBtn3"};
    QTest::newRow("order after request")
        << QStringList{"BitBtn8", "BitBtn2"} << QStringList{"Отправить заявку?", "Отправить заказ?"}
        << QStringList{"BitBtn3", "BitBtn4"};
}

// Each button asks its own question with its own "ДА"; "ВЫХОД" closes the dialog. Nothing is
// sent: no "ДА" is pressed.
void ServiceTabTest::questionDialog()
{
    QFETCH(QStringList, buttons);
    QFETCH(QStringList, questions);
    QFETCH(QStringList, answers);
    auto program = start();
    TForm1& form = program->form;
    TForm4& dialog = program->dialogs.transferDialog();
    form.PageControl1->setCurrentWidget(form.TabSheet2);

    // What one showing looked like, noted while the dialog is open and compared after it has
    // closed. A QCOMPARE inside the answer would only return from the lambda and let the test go
    // on.
    struct Seen
    {
        QString question;
        QStringList shownAnswers;
        bool exitShown = false;
    };
    QList<Seen> seen;
    EachShowing answer(dialog, [&] {
        Seen now{dialog.Label1->text(), {}, dialog.BitBtn2->isVisible()};
        // BitBtn1 is looked at too, although no row expects it: the dialog's third "ДА" must stay
        // hidden for both questions.
        for (QPushButton* yes : {dialog.BitBtn1, dialog.BitBtn3, dialog.BitBtn4}) {
            if (yes->isVisible())
                now.shownAnswers << yes->objectName();
        }
        seen << now;
        dialog.BitBtn2->click();
    });
    for (const QString& button : buttons) {
        auto* pressed = control<QPushButton>(form, qPrintable(button));
        QVERIFY(pressed->isEnabled());
        // click() returns only once the dialog has been answered, so seen already holds this
        // showing when the next line runs.
        pressed->click();
        QVERIFY(!dialog.isVisible());
    }

    // A button connected twice would show the dialog twice and make this count too large.
    QCOMPARE(answer.count(), buttons.size());
    QCOMPARE(seen.size(), buttons.size());
    for (qsizetype i = 0; i < seen.size(); ++i) {
        QCOMPARE(seen.at(i).question, questions.at(i));
        QCOMPARE(seen.at(i).shownAnswers, QStringList{answers.at(i)});
        QVERIFY(seen.at(i).exitShown);
    }
    // The dialog is closed, so isVisible() would be false for any button. isVisibleTo() tells
    // whether the button would show if the dialog were opened again.
    for (QPushButton* yes : {dialog.BitBtn1, dialog.BitBtn3, dialog.BitBtn4})
        QVERIFY(!yes->isVisibleTo(&dialog));
    QCOMPARE(form.state().questionText, questions.constLast());
}

void ServiceTabTest::assortmentRequest_data()
{
    QTest::addColumn<QStringList>("lines"); // typed into the eight single-line fields
    QTest::addColumn<QString>("note");      // put into the note as it stands
    QTest::addColumn<QString>("typed");     // typed into the note: \n Enter, \v Shift+Enter
    QTest::addColumn<QStringList>("expected");

    // QStringList(8) is eight null strings, one for each single-line field, and QCOMPARE treats a
    // null QString as equal to an empty one. The nine expected strings add the note.
    QTest::newRow("empty form") << QStringList(8) << ""
                                << "" << QStringList(9);
    const QStringList filled{QStringLiteral("Ромашка, отдел снабжения"),
                             QStringLiteral("ivanov@romashka.example"),
                             QStringLiteral("Тверь"),
                             QStringLiteral("Степлер №24/6 «Офис»"),
                             QStringLiteral("Erich Krause"),
                             QStringLiteral("EK-24/6"),
                             QStringLiteral("раз в месяц"),
                             QStringLiteral("200")};
    QTest::newRow("every field") << filled << "Срочно"
                                 << "" << QStringList(filled) + QStringList{"Срочно"};
    QTest::newRow("three-line note")
        << QStringList(8) << "первая\nвторая\nтретья"
        << "" << QStringList(8) + QStringList{"первая\nвторая\nтретья"};
    QTest::newRow("three lines typed")
        << QStringList(8) << ""
        << "first\nsecond\nthird" << QStringList(8) + QStringList{"first\nsecond\nthird"};
    QTest::newRow("line break typed with Shift+Enter")
        << QStringList(8) << ""
        << "first\vsecond" << QStringList(8) + QStringList{"first\nsecond"};
    // CR LF counts as one line break and a lone CR as another, so three lines come out, separated
    // by a plain \n.
    QTest::newRow("note pasted with CR LF")
        << QStringList(8) << "первая\r\nвторая\rтретья"
        << "" << QStringList(8) + QStringList{"первая\nвторая\nтретья"};
    // Index 2 is lbcity in kLineFields and the city in fieldsOf(). The line break is expected to
    // reach the request as a single blank.
    QStringList pasted(8);
    pasted[2] = QStringLiteral("Тверь\nТверская обл.");
    QStringList joined(9);
    joined[2] = QStringLiteral("Тверь Тверская обл.");
    QTest::newRow("line break pasted into a one-line field") << pasted << ""
                                                             << "" << joined;
}

void ServiceTabTest::assortmentRequest()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, note);
    QFETCH(QString, typed);
    QFETCH(QStringList, expected);
    auto program = start();
    TForm1& form = program->form;
    for (qsizetype i = 0; i < kLineFields.size(); ++i)
        control<QLineEdit>(form, kLineFields.at(i))->setText(lines.at(i));
    // This leaves the cursor at the start of the text, so typed keys would land before the note.
    // No row uses both note and typed.
    form.reprime4->setPlainText(note);
    // Each character is sent as a key press, so the edit's own handling of Enter and Shift+Enter
    // is tested. toLatin1() limits typed text to Latin-1; Cyrillic notes go through the note
    // column instead.
    for (const QChar key : typed) {
        if (key == QLatin1Char('\n'))
            QTest::keyClick(form.reprime4, Qt::Key_Return);
        else if (key == QLatin1Char('\v'))
            QTest::keyClick(form.reprime4, Qt::Key_Return, Qt::ShiftModifier);
        else
            QTest::keyClick(form.reprime4, key.toLatin1());
    }

    QCOMPARE(fieldsOf(form.assortmentRequest()), expected);
}

void ServiceTabTest::shownOrderGrid_data()
{
    QTest::addColumn<int>("nameWidth"); // set on the view; 0: as designed
    QTest::addColumn<QList<int>>("widths");
    QTest::newRow("as designed") << 0 << QList<int>{93, 431, 50, 50, 50, 50};
    // Column 1 is set to 300 on the view alone, so the result must come from the view's present
    // widths; a copy of the designed ones would still say 431.
    QTest::newRow("name column narrowed on the view") << 300 << QList<int>{93, 300, 50, 50, 50, 50};
}

// The order grid as the view shows it, with the order restored from temp.zak.
void ServiceTabTest::shownOrderGrid()
{
    QFETCH(int, nameWidth);
    QFETCH(QList<int>, widths);
    auto program = start();
    TForm1& form = program->form;
    if (nameWidth != 0)
        form.StringGrid1->setColumnWidth(1, nameWidth);

    const ShownOrderGrid shown = form.shownOrderGrid();
    // The cells include the title row as well as the restored order line.
    QCOMPARE(shown.cells, test::orderWithOneLine());
    QCOMPARE(shown.columnWidths, widths);
    QCOMPARE(shown.rowHeight, 17);
}

// Every page change puts the profile's organisation back into its field; the user's other
// entries stay.
void ServiceTabTest::organisationRefilledOnPageChange()
{
    auto program = start();
    TForm1& form = program->form;
    QCOMPARE(form.lborg->text(), QString()); // no page change yet
    form.lbmail->setText(QStringLiteral("ivanov@romashka.example"));
    form.reprime4->setPlainText(QStringLiteral("первая\nвторая"));

    // Each page differs from the one before it, because selecting the current page again signals
    // no change. TabSheet2 comes twice to show that the refill is not limited to a page's first
    // visit.
    for (QWidget* page : {form.TabSheet2, form.TabSheet5, form.TabSheet2, form.TabSheet1}) {
        // Overwritten before every change, so finding kOrg afterwards proves that this very change
        // put it back.
        form.lborg->setText(QStringLiteral("Ромашка, отдел снабжения"));
        form.PageControl1->setCurrentWidget(page);
        QCOMPARE(form.lborg->text(), kOrg);
    }
    QCOMPARE(form.assortmentRequest().organisation, kOrg);
    QCOMPARE(form.lbmail->text(), QStringLiteral("ivanov@romashka.example"));
    QCOMPARE(form.reprime4->toPlainText(), QStringLiteral("первая\nвторая"));
}

// Creates the QApplication that widgets need and runs the private slots. The .moc include that
// follows is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(ServiceTabTest)
#include "tst_service_tab.moc"
