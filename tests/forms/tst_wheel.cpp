// The application-wide wheel filter: one wheel turn is one Up or Down key press for the
// focused control, whatever the delta, in the main window and in modal dialogs alike.

#include "app/WheelToKey.h"
#include "config/IniFile.h"
#include "demo/DemoPriceList.h"
#include "forms/MainWindow.h"
#include "forms/MessageBox.h"

#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

using namespace kv;

namespace {

// Counts the key events that reach a control.
class KeyCounter : public QObject
{
public:
    // The watched control does not own the counter; Qt drops the filter when the counter is
    // destroyed, so it can live on a test's stack.
    explicit KeyCounter(QObject* watched) { watched->installEventFilter(this); }
    int presses = 0;
    int releases = 0;
    int lastKey = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            ++presses;
            lastKey = static_cast<QKeyEvent*>(event)->key();
        } else if (event->type() == QEvent::KeyRelease) {
            ++releases;
        }
        // False lets the key carry on to the control, so a counted press still moves the row.
        return false;
    }
};

// One wheel event as the window system delivers it, with the given delta.
bool turnWheel(QWidget* over, int delta, Qt::ScrollPhase phase = Qt::NoScrollPhase,
               int sideways = 0)
{
    const QPointF inside(over->width() / 2.0, over->height() / 2.0);
    // The pixel delta stays empty; the turn is carried by the angle delta alone, sideways in x and
    // delta in y.
    QWheelEvent wheel(inside, over->mapToGlobal(inside), QPoint(), QPoint(sideways, delta),
                      Qt::NoButton, Qt::NoModifier, phase, false);
    // sendEvent delivers synchronously and runs the application's event filters first, so callers
    // can check the outcome on the next line.
    return QApplication::sendEvent(over, &wheel);
}

// Records whether a wheel event reached the widget itself.
class WheelCounter : public QWidget
{
public:
    int wheels = 0;

protected:
    void wheelEvent(QWheelEvent* event) override
    {
        ++wheels;
        event->accept();
    }
};

} // namespace

// One filter serves the whole run: initTestCase installs it on the application before the first
// test, and Qt Test feeds each "_data" slot's rows to the test of the same name.
class WheelTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void oneTurnMovesCatalogueOneRow_data();
    void oneTurnMovesCatalogueOneRow();
    void worksInModalDialogs();
    void withoutFocusTheReceiverGetsTheKey();
    void sidewaysAndGestureMarkersPassUnchanged_data();
    void sidewaysAndGestureMarkersPassUnchanged();

private:
    WheelToKey m_filter;
};

void WheelTest::initTestCase()
{
    qApp->installEventFilter(&m_filter);
    // An intercepted message is logged and answered with Ok; the warning alone does not fail a
    // test.
    setMessageInterceptor([](const ShownMessage& message) {
        qWarning("unexpected message: %s", qPrintable(message.text));
        return QMessageBox::Ok;
    });
}

void WheelTest::cleanupTestCase()
{
    setMessageInterceptor({});
}

// The test starts at row 10, so Up must end at 9 and Down at 11. Only the sign counts: 360 and 15
// both move a single row.
void WheelTest::oneTurnMovesCatalogueOneRow_data()
{
    QTest::addColumn<int>("delta");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("row");
    QTest::newRow("one notch away") << 120 << int(Qt::Key_Up) << 9;
    QTest::newRow("one notch towards") << -120 << int(Qt::Key_Down) << 11;
    // A zero delta without a scroll phase still counts as a turn and gives Down, unlike the
    // zero-delta gesture markers tested further down.
    QTest::newRow("no delta") << 0 << int(Qt::Key_Down) << 11;
    QTest::newRow("three notches away") << 360 << int(Qt::Key_Up) << 9;
    QTest::newRow("three notches towards") << -360 << int(Qt::Key_Down) << 11;
    QTest::newRow("fine-grained") << 15 << int(Qt::Key_Up) << 9;
}

void WheelTest::oneTurnMovesCatalogueOneRow()
{
    QFETCH(int, delta);
    QFETCH(int, key);
    QFETCH(int, row);
    // Declared before the form, so it is destroyed after it and the folder outlasts the window
    // using it.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString dataDir = folder.path() + QLatin1Char('/');
    ini::writeValue(dataDir + QStringLiteral("key.sir"), QStringLiteral("Options"),
                    QStringLiteral("Col"), QStringLiteral("Price01"));
    demo::DemoPriceOptions options;
    options.rows = 60;
    demo::writeDemoPriceList(dataDir + QStringLiteral("price.dbf"), options);
    TForm1 form(dataDir);
    form.show();
    form.activateWindow();
    // focusWidget() stays null until the window is active, so the focus check below depends on
    // this wait.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    auto* grid = form.findChild<QTableView*>(QStringLiteral("DBGrid1"));
    grid->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), grid);
    grid->setCurrentIndex(grid->model()->index(10, 1));
    // Read after the current index is set, because that may itself scroll the row into view.
    const int scrolled = grid->verticalScrollBar()->value();
    KeyCounter keys(grid);

    // The wheel goes to the viewport, yet the key must arrive at the grid, which holds the focus.
    QVERIFY(turnWheel(grid->viewport(), delta));

    QCOMPARE(keys.presses, 1);
    QCOMPARE(keys.releases, 0);
    QCOMPARE(keys.lastKey, key);
    QCOMPARE(grid->currentIndex().row(), row);
    // The wheel itself did not scroll the grid.
    QCOMPARE(grid->verticalScrollBar()->value(), scrolled);
}

void WheelTest::worksInModalDialogs()
{
    QDialog dialog;
    auto* list = new QListWidget(&dialog);
    (new QVBoxLayout(&dialog))->addWidget(list);
    for (int item = 0; item < 30; ++item)
        list->addItem(QString::number(item));
    list->setCurrentRow(5);
    int row = -1;
    // exec() blocks, so the turn is queued beforehand and runs inside the dialog's own event loop;
    // reject() then ends that loop.
    QTimer::singleShot(0, &dialog, [&] {
        list->setFocus();
        // Two notches in one event still move one row, from 5 to 6.
        turnWheel(list->viewport(), -240);
        row = list->currentRow();
        dialog.reject();
    });
    dialog.exec();
    QCOMPARE(row, 6);
}

// With no focused control to take the key, it must go to the widget the wheel was sent to. Both
// widgets refuse focus so that showing the window gives it to neither.
void WheelTest::withoutFocusTheReceiverGetsTheKey()
{
    QWidget window;
    window.setFocusPolicy(Qt::NoFocus);
    auto* child = new QWidget(&window);
    child->setFocusPolicy(Qt::NoFocus);
    child->resize(100, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(!QApplication::focusWidget());
    KeyCounter keys(child);

    turnWheel(child, 120);

    QCOMPARE(keys.presses, 1);
    QCOMPARE(keys.lastKey, int(Qt::Key_Up));
}

void WheelTest::sidewaysAndGestureMarkersPassUnchanged_data()
{
    QTest::addColumn<int>("vertical");
    QTest::addColumn<int>("sideways");
    QTest::addColumn<int>("phase");
    QTest::newRow("sideways") << 0 << 120 << int(Qt::NoScrollPhase);
    QTest::newRow("gesture begins") << 0 << 0 << int(Qt::ScrollBegin);
    QTest::newRow("gesture ends") << 0 << 0 << int(Qt::ScrollEnd);
}

// Two checks together prove the pass-through: no key press was made, and the widget's own
// wheelEvent ran exactly once.
void WheelTest::sidewaysAndGestureMarkersPassUnchanged()
{
    QFETCH(int, vertical);
    QFETCH(int, sideways);
    QFETCH(int, phase);
    WheelCounter widget;
    widget.resize(100, 100);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    KeyCounter keys(&widget);

    turnWheel(&widget, vertical, Qt::ScrollPhase(phase), sideways);

    QCOMPARE(keys.presses, 0);
    QCOMPARE(widget.wheels, 1);
}

// Creates the QApplication before the test object, so qApp is valid in initTestCase.
QTEST_MAIN(WheelTest)
#include "tst_wheel.moc"
