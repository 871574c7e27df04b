// The main window's minimum size: at it, as at the designed size, the controls of every page
// lie within their parents and apart from each other, except where the design itself lays one
// on another; the window cannot be made smaller.

#include "forms/MainWindow.h"
#include "forms/MessageBox.h"
#include "forms/support/MessageRecorder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QMap>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace kv;

namespace {

// Overlapping controls, named "first/second" in name order, with the area they share.
using Overlaps = QMap<QString, int>;

// Where the designed layout itself lays controls on one another.
const QStringList kDesignedOverlaps{
    // Stacked group boxes share their frame line.
    QStringLiteral("GroupBox2/GroupBox3"),
    QStringLiteral("GroupBox3/GroupBox4"),
    // The region's caption touches its field by a pixel.
    QStringLiteral("StaticText4/streg"),
    // The in-stock box's empty end lies under "Легенда..." (its caption ends before it).
    QStringLiteral("Button1/CheckBox2"),
    // The explanation's last line reaches down to the request form's frame.
    QStringLiteral("GroupBox7/StaticText3"),
};

// The program's own controls, by their designer names; Qt lays out the parts of its own.
bool isControl(const QWidget* widget)
{
    return !widget->objectName().isEmpty() &&
           !widget->objectName().startsWith(QLatin1String("qt_"));
}

// Every shown control of the page checked against its parent and its shown siblings.
Overlaps overlapsOn(const QWidget& page, QStringList& outside)
{
    Overlaps found;
    QList<const QWidget*> parents{&page};
    for (const QWidget* descendant : page.findChildren<QWidget*>())
        parents.append(descendant);
    for (const QWidget* parent : parents) {
        QList<const QWidget*> shown;
        for (const QWidget* child :
             parent->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (isControl(child) && child->isVisible())
                shown.append(child);
        for (qsizetype first = 0; first < shown.size(); ++first) {
            const QRect rect = shown[first]->geometry();
            if (!parent->rect().contains(rect))
                outside << shown[first]->objectName();
            for (qsizetype second = first + 1; second < shown.size(); ++second) {
                const QRect shared = rect.intersected(shown[second]->geometry());
                if (shared.isEmpty())
                    continue;
                QStringList pair{shown[first]->objectName(), shown[second]->objectName()};
                pair.sort();
                found.insert(pair.join(QLatin1Char('/')), shared.width() * shared.height());
            }
        }
    }
    return found;
}

} // namespace

class WindowMinimumSizeTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void controlsLieApart();
    void windowIsNotMadeSmaller();

private:
    std::unique_ptr<TForm1> start();
    // The overlaps of every page at the window's present size; the controls outside their
    // parents in outside.
    Overlaps overlapsOnEveryPage(TForm1& form, QStringList& outside);

    std::unique_ptr<QTemporaryDir> m_folder;
    QStringList m_messages;
};

void WindowMinimumSizeTest::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    QVERIFY(QFile::copy(QStringLiteral(KVALTOR_FIXTURES "/dbf/price_cp1251.dbf"),
                        m_folder->filePath(QStringLiteral("price.dbf"))));
    m_messages.clear();
    test::recordMessages(m_messages);
}

void WindowMinimumSizeTest::cleanup()
{
    setMessageInterceptor({});
}

std::unique_ptr<TForm1> WindowMinimumSizeTest::start()
{
    auto form = std::make_unique<TForm1>(m_folder->path() + QLatin1Char('/'));
    form->show();
    if (!QTest::qWaitForWindowExposed(form.get()))
        return nullptr;
    // The price-tier box too, as the administrator sequence shows it.
    form->cbegg->show();
    return form;
}

Overlaps WindowMinimumSizeTest::overlapsOnEveryPage(TForm1& form, QStringList& outside)
{
    Overlaps found;
    // Only the page in front is laid out at the window's size.
    for (QWidget* page : {form.TabSheet1, form.TabSheet2, form.TabSheet5}) {
        form.PageControl1->setCurrentWidget(page);
        QCoreApplication::processEvents();
        if (page->size() != form.TabSheet1->size())
            outside << page->objectName();
        found.insert(overlapsOn(*page, outside));
    }
    return found;
}

void WindowMinimumSizeTest::controlsLieApart()
{
    const auto form = start();
    QVERIFY(form);
    const QSize designed = form->size();
    QCOMPARE(form->TabSheet1->size(), QSize(1003, 637));
    QStringList outside;
    const Overlaps atDesignedSize = overlapsOnEveryPage(*form, outside);
    QCOMPARE(outside, QStringList());
    QStringList expected = kDesignedOverlaps;
    expected.sort();
    QCOMPARE(atDesignedSize.keys(), expected);
    QVERIFY(form->CheckBox2->x() + form->CheckBox2->sizeHint().width() <= form->Button1->x());

    const QSize minimum = form->minimumSize();
    QVERIFY2(minimum.width() < designed.width() && minimum.height() < designed.height(),
             qPrintable(QStringLiteral("%1 x %2").arg(minimum.width()).arg(minimum.height())));
    form->resize(minimum);
    QTRY_COMPARE(form->size(), minimum);
    const Overlaps atMinimum = overlapsOnEveryPage(*form, outside);
    QCOMPARE(outside, QStringList());
    QCOMPARE(atMinimum.keys(), expected);
    for (const QString& pair : expected)
        QVERIFY2(atMinimum.value(pair) <= atDesignedSize.value(pair), qPrintable(pair));
}

void WindowMinimumSizeTest::windowIsNotMadeSmaller()
{
    const auto form = start();
    QVERIFY(form);
    const QSize designed = form->size();
    const QSize minimum = form->minimumSize();
    // Nothing of the designed layout may be given away: the grids and the news keep a usable
    // size, so the minimum is well above nothing.
    QVERIFY(minimum.width() > designed.width() / 2 && minimum.height() > designed.height() / 2);

    form->resize(minimum - QSize(1, 1));
    QTRY_COMPARE(form->size(), minimum);
    form->resize(QSize(minimum.width() - 200, designed.height()));
    QTRY_COMPARE(form->size(), QSize(minimum.width(), designed.height()));
    form->resize(QSize(designed.width(), minimum.height() - 200));
    QTRY_COMPARE(form->size(), QSize(designed.width(), minimum.height()));
}

QTEST_MAIN(WindowMinimumSizeTest)
#include "tst_window_minimum_size.moc"
