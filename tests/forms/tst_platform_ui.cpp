/*
 * Checks with Qt Test how the program shows messages, how its exception guard reports errors and
 * how anchored controls follow their parent. Message tests watch either through an interceptor set
 * with setMessageInterceptor, which takes the place of the box, or through BoxAnswerer, an event
 * filter that records a real box and clicks a button in it. The interceptor is state shared by the
 * whole process, so cleanup() clears it after each test. Anchoring tests place plain widgets on a
 * parent designed at 400 x 300, then compare the geometry after a resize or the smallest size
 * allowed.
 */
#include "forms/Anchoring.h"
#include "forms/ErrorHandler.h"
#include "forms/MessageBox.h"
#include "platform/Error.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <stdexcept>

using namespace kv;

namespace {

// Answers every real message box as soon as it is shown, and remembers what it showed.
class BoxAnswerer : public QObject
{
public:
    explicit BoxAnswerer(QMessageBox::StandardButton answer) : m_answer(answer)
    {
        // A filter on the application object sees events of other objects too, so a box created
        // deep inside showMessage() is found without a pointer to it.
        qApp->installEventFilter(this);
    }
    ~BoxAnswerer() override { qApp->removeEventFilter(this); }

    // The three lists grow together: the same index in each describes the same box, in the order
    // the boxes were shown.
    QList<ShownMessage> shown;
    QList<QMessageBox::Icon> icons;
    QList<Qt::TextFormat> formats;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* box = qobject_cast<QMessageBox*>(watched);
        if (box && event->type() == QEvent::Show) {
            QMessageBox::StandardButtons buttons;
            // The set is rebuilt from the buttons really in the box. A button that is not a
            // standard one yields NoButton, which is zero and adds nothing.
            for (QAbstractButton* button : box->buttons())
                buttons |= box->standardButton(button);
            shown.append({box->windowTitle(), box->text(), buttons});
            icons.append(box->icon());
            formats.append(box->textFormat());
            // The click is queued because the Show event comes while the box is still opening. The
            // box is the context object, so the call is dropped if the box is gone by then. The
            // answer must be one of the offered buttons, as button() returns null for others.
            QMetaObject::invokeMethod(
                box, [box, answer = m_answer] { box->button(answer)->click(); },
                Qt::QueuedConnection);
        }
        // False lets the event travel on, so the box is shown as usual.
        return false;
    }

private:
    QMessageBox::StandardButton m_answer;
};

enum class Thrown
{
    KvError,
    StdException,
    Int
};

void throwThe(Thrown kind)
{
    switch (kind) {
    case Thrown::KvError:
        throw Error(QStringLiteral("Файл dp.spr не найден"));
    case Thrown::StdException:
        // The text is UTF-8 bytes in a char string, so the guard has to decode what() as UTF-8 for
        // the expected Russian text to match.
        throw std::runtime_error("сбой диска");
    case Thrown::Int:
        throw 42;
    }
}

} // namespace

class TestPlatformUi : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();

    void interceptorSeesTheMessageInsteadOfABox();
    void realBoxCarriesTitleTextAndAnswer();
    void guardShowsTheTextAndReturns_data();
    void guardShowsTheTextAndReturns();
    void failingMessageBoxDoesNotEscapeTheGuard();
    void eventLoopGoesOnAfterAThrowingClick();

    void anchorsFollowTheParent_data();
    void anchorsFollowTheParent();
    void deletedControlIsLeftAlone();
    void minimumKeepsControlsApart_data();
    void minimumKeepsControlsApart();
};

void TestPlatformUi::cleanup()
{
    // Qt Test runs this after each test function and data row, failed ones included. The
    // interceptors here capture locals of the test by reference, so one left behind would point at
    // dead variables.
    setMessageInterceptor({});
}

void TestPlatformUi::interceptorSeesTheMessageInsteadOfABox()
{
    QList<ShownMessage> shown;
    setMessageInterceptor([&shown](const ShownMessage& message) {
        shown.append(message);
        return QMessageBox::No;
    });
    // It would answer Yes where the interceptor answers No, so a real box would show up both in
    // its list and in the result.
    const BoxAnswerer noBoxExpected(QMessageBox::Yes);
    QCOMPARE(showMessage(QStringLiteral("Отправить заказ?"), QMessageBox::Yes | QMessageBox::No,
                         QMessageBox::Question),
             QMessageBox::No);
    QCOMPARE(shown.size(), 1);
    // The title is spelled out here, while the other tests compare with applicationTitle(); this
    // check pins the text itself.
    QCOMPARE(shown[0].caption, QStringLiteral("КВОРД-Сервис - Система заказов"));
    QCOMPARE(shown[0].text, QStringLiteral("Отправить заказ?"));
    QCOMPARE(shown[0].buttons, QMessageBox::Yes | QMessageBox::No);
    QVERIFY(noBoxExpected.shown.isEmpty());
}

void TestPlatformUi::realBoxCarriesTitleTextAndAnswer()
{
    const BoxAnswerer answerer(QMessageBox::No);
    // Texts quote what files and servers hold; markup in them stays as written.
    const QString text = QStringLiteral("<b>Удалить?</b>");
    QCOMPARE(showMessage(text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Warning),
             QMessageBox::No);
    QCOMPARE(answerer.shown.size(), 1);
    QCOMPARE(answerer.shown[0].caption, applicationTitle());
    QCOMPARE(answerer.shown[0].text, text);
    // text() returns the tags whatever the format is, so only the format shows that they are
    // displayed literally and not taken as markup.
    QCOMPARE(answerer.formats[0], Qt::PlainText);
    QCOMPARE(answerer.shown[0].buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(answerer.icons[0], QMessageBox::Warning);
}

void TestPlatformUi::guardShowsTheTextAndReturns_data()
{
    QTest::addColumn<Thrown>("kind");
    QTest::addColumn<QString>("text");
    QTest::newRow("kv::Error") << Thrown::KvError << "Файл dp.spr не найден";
    QTest::newRow("std::runtime_error") << Thrown::StdException << "сбой диска";
    // An int carries no text, so the guard has to supply a message of its own.
    QTest::newRow("int") << Thrown::Int << "Непредвиденная ошибка";
}

void TestPlatformUi::guardShowsTheTextAndReturns()
{
    QFETCH(Thrown, kind);
    QFETCH(QString, text);
    QStringList shown;
    setMessageInterceptor([&shown](const ShownMessage& message) {
        // A message with another title or other buttons is left out of the list, and the count
        // below then fails.
        if (message.caption == applicationTitle() && message.buttons == QMessageBox::Ok)
            shown.append(message.text);
        return QMessageBox::Ok;
    });
    int done = 0;
    // guarded() returns a callable that passes its arguments on; runGuarded() runs the body at
    // once and returns whether it finished. The sum 1 + 10 = 11 shows that both bodies ran once
    // and the argument arrived.
    const auto handler = guarded([&](int step) {
        done += step;
        throwThe(kind);
    });
    handler(1);
    QVERIFY(!runGuarded([&] {
        done += 10;
        throwThe(kind);
    }));
    QCOMPARE(done, 11);
    QCOMPARE(shown, QStringList(2, text));

    QVERIFY(runGuarded([] {}));
    QCOMPARE(shown.size(), 2);
}

void TestPlatformUi::failingMessageBoxDoesNotEscapeTheGuard()
{
    setMessageInterceptor([](const ShownMessage&) -> QMessageBox::StandardButton {
        throw std::runtime_error("no display");
    });
    // Qt Test fails the test if this critical message does not appear. It is the text of the first
    // error, not the "no display" thrown while reporting it.
    QTest::ignoreMessage(QtCriticalMsg, "Файл dp.spr не найден");
    guarded([] { throwThe(Thrown::KvError); })();
}

void TestPlatformUi::eventLoopGoesOnAfterAThrowingClick()
{
    const BoxAnswerer answerer(QMessageBox::Ok);
    QPushButton button(QStringLiteral("Загрузить прайс"));
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, &button, guarded([&clicks] {
        ++clicks;
        throw Error(QStringLiteral("Нет связи с сервером"));
    }));
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));

    bool later = false;
    // One click arrives as a mouse event, the other as a direct call, and both start from the
    // event loop, where an escaping exception would have to pass through Qt. The last callback
    // shows that the loop still delivers.
    QTimer::singleShot(0, &button, [&] { QTest::mouseClick(&button, Qt::LeftButton); });
    QTimer::singleShot(0, &button, [&] { button.click(); });
    QTimer::singleShot(0, &button, [&] { later = true; });
    QTRY_VERIFY(later);
    QCOMPARE(clicks, 2);
    QCOMPARE(answerer.shown.size(), 2);
    QCOMPARE(answerer.shown[1].caption, applicationTitle());
    QCOMPARE(answerer.shown[1].text, QStringLiteral("Нет связи с сервером"));
    QCOMPARE(answerer.icons[1], QMessageBox::Critical);
}

void TestPlatformUi::anchorsFollowTheParent_data()
{
    QTest::addColumn<Anchors>("anchors");
    QTest::addColumn<QSize>("parentSize");
    QTest::addColumn<QRect>("expected");
    // Designed: parent 400 x 300, control at 10,20, 100 x 50; right margin 290, bottom 230.
    const QSize larger(500, 380);
    QTest::newRow("left top") << Anchors(Anchor::Left) << larger << QRect(10, 20, 100, 50);
    QTest::newRow("none") << Anchors() << larger << QRect(10, 20, 100, 50);
    // The right margin stays 290, so the left edge is 500 - 290 - 100 = 110.
    QTest::newRow("right") << Anchors(Anchor::Right) << larger << QRect(110, 20, 100, 50);
    // Both margins stay, so the width gives way: 500 - 10 - 290 = 200.
    QTest::newRow("left right") << (Anchor::Left | Anchor::Right) << larger
                                << QRect(10, 20, 200, 50);
    // The bottom margin stays 230: 380 - 230 - 50 = 100.
    QTest::newRow("left bottom") << (Anchor::Left | Anchor::Bottom) << larger
                                 << QRect(10, 100, 100, 50);
    QTest::newRow("right bottom") << (Anchor::Right | Anchor::Bottom) << larger
                                  << QRect(110, 100, 100, 50);
    QTest::newRow("top bottom") << (Anchor::Top | Anchor::Bottom) << larger
                                << QRect(10, 20, 100, 130);
    QTest::newRow("all four") << (Anchor::Left | Anchor::Top | Anchor::Right | Anchor::Bottom)
                              << larger << QRect(10, 20, 200, 130);
    QTest::newRow("all four, smaller")
        << (Anchor::Left | Anchor::Top | Anchor::Right | Anchor::Bottom) << QSize(350, 280)
        << QRect(10, 20, 50, 30);
    // 200 - 10 - 290 is -100 and 100 - 20 - 230 is -150; a negative size becomes 0.
    QTest::newRow("all four, below the margins")
        << (Anchor::Left | Anchor::Top | Anchor::Right | Anchor::Bottom) << QSize(200, 100)
        << QRect(10, 20, 0, 0);
    // A position, unlike a size, may go negative: 350 - 290 - 100 = -40.
    QTest::newRow("right bottom, smaller")
        << (Anchor::Right | Anchor::Bottom) << QSize(350, 280) << QRect(-40, 0, 100, 50);
}

void TestPlatformUi::anchorsFollowTheParent()
{
    QFETCH(Anchors, anchors);
    QFETCH(QSize, parentSize);
    QFETCH(QRect, expected);
    const QRect designed(10, 20, 100, 50);
    QWidget parent;
    parent.resize(400, 300);
    auto* anchoring = new Anchoring(&parent, QSize(400, 300));
    auto* child = new QWidget(&parent);
    anchoring->place(child, designed, anchors);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    QCOMPARE(child->geometry(), designed);

    parent.resize(parentSize);
    QTRY_COMPARE(parent.size(), parentSize);
    QCOMPARE(child->geometry(), expected);

    // Going back must restore the designed rectangle even after the row that shrank the control to
    // nothing, so positions have to come from the design and not from the current geometry.
    parent.resize(400, 300);
    QTRY_COMPARE(child->geometry(), designed);
}

void TestPlatformUi::deletedControlIsLeftAlone()
{
    QWidget parent;
    parent.resize(400, 300);
    auto* anchoring = new Anchoring(&parent, QSize(400, 300));
    auto* gone = new QWidget(&parent);
    auto* kept = new QWidget(&parent);
    anchoring->place(gone, QRect(0, 0, 10, 10), Anchor::Right);
    anchoring->place(kept, QRect(300, 0, 90, 10), Anchor::Right);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    // The control goes after it was placed and before the resize. The other one was placed later,
    // so its move also shows that the pass did not stop at the deleted one.
    delete gone;

    parent.resize(450, 300);
    QTRY_COMPARE(kept->geometry(), QRect(350, 0, 90, 10));
}

void TestPlatformUi::minimumKeepsControlsApart_data()
{
    QTest::addColumn<QString>("second");
    QTest::addColumn<QSize>("minimum");
    // Designed: parent 400 x 300; the first control fixed at 10,20, 100 x 50, so the parent
    // never gets smaller than 110 x 70. The second control is what each row says.
    QTest::newRow("right-anchored stops at the fixed one") << "right" << QSize(210, 70);
    QTest::newRow("hidden one counts too, as it may be shown") << "hidden right" << QSize(210, 70);
    // 70 for the fixed control, 50 of height and a bottom margin of 50 make 170.
    QTest::newRow("bottom-anchored stops under the fixed one") << "bottom" << QSize(110, 170);
    // 120 on the left, the minimum width 60 and the right margin 10 make 190.
    QTest::newRow("stretching one keeps its own minimum") << "stretching" << QSize(190, 70);
    // The 170 needed inside replaces the 60 of the row above: 120 + 170 + 10 = 300.
    QTest::newRow("stretching one keeps its own controls apart") << "nested" << QSize(300, 70);
    // The second control overlaps the first by design, so keeping them apart adds nothing to the
    // minimum.
    QTest::newRow("designed cover stays a cover") << "cover" << QSize(110, 70);
}

void TestPlatformUi::minimumKeepsControlsApart()
{
    QFETCH(QString, second);
    QFETCH(QSize, minimum);
    QWidget parent;
    parent.resize(400, 300);
    Anchoring anchoring(&parent, QSize(400, 300));
    anchoring.place(new QWidget(&parent), QRect(10, 20, 100, 50));
    auto* other = new QWidget(&parent);
    if (second == QLatin1String("right") || second == QLatin1String("hidden right")) {
        anchoring.place(other, QRect(300, 20, 90, 50), kRightTop);
        other->setHidden(second == QLatin1String("hidden right"));
    } else if (second == QLatin1String("bottom")) {
        anchoring.place(other, QRect(10, 200, 100, 50), kLeftBottom);
    } else if (second == QLatin1String("stretching")) {
        other->setMinimumWidth(60);
        anchoring.place(other, QRect(120, 20, 270, 50), kLeftTopRight);
    } else if (second == QLatin1String("nested")) {
        // Inside, a fixed control and a right-anchored one need 170 px.
        auto* inner = new Anchoring(other, QSize(270, 50));
        inner->place(new QWidget(other), QRect(0, 0, 100, 50));
        inner->place(new QWidget(other), QRect(200, 0, 70, 50), kRightTop);
        anchoring.place(other, QRect(120, 20, 270, 50), kLeftTopRight);
    } else {
        anchoring.place(other, QRect(5, 10, 385, 280), kAllSides);
    }
    QCOMPARE(anchoring.minimumClientSize(), minimum);
    // This call gets only the widget and must find the same minimum as the Anchoring object.
    QCOMPARE(anchoredMinimumSize(parent), minimum);
}

// The class with Q_OBJECT lives in a .cpp file, so its moc output has to be included here for the
// slots to be found.
QTEST_MAIN(TestPlatformUi)
#include "tst_platform_ui.moc"
