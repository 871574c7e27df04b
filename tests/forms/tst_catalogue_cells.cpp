// The catalogue's cell painter: the row's colour is asked once per row and paint, with the
// day taken when the paint began, and every cell of the row is drawn in it.
#include "forms/CatalogueCellDelegate.h"

#include <QStandardItemModel>
#include <QTableView>
#include <QtTest>

using namespace kv;

class CatalogueCellsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rowColourAskedOncePerRowAndPaint();
};

void CatalogueCellsTest::rowColourAskedOncePerRowAndPaint()
{
    constexpr int rows = 4;
    constexpr int columns = 5;
    QStandardItemModel model(rows, columns);
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column)
            model.setItem(row, column, new QStandardItem(QStringLiteral("WWWWWW")));
    QTableView view;
    view.setModel(&model);
    QList<int> asked;
    QList<QDate> days;
    view.setItemDelegate(new CatalogueCellDelegate(
        [&](int row, const QDate& today) -> std::optional<QColor> {
            asked.append(row);
            days.append(today);
            if (row == 2)
                return QColor(Qt::red);
            return std::nullopt;
        },
        &view));
    view.resize(600, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    for (int paint = 0; paint < 2; ++paint) {
        asked.clear();
        days.clear();
        const QImage image = view.viewport()->grab().toImage();
        QCOMPARE(asked, QList<int>({0, 1, 2, 3}));
        QCOMPARE(days, QList<QDate>(rows, QDate::currentDate()));

        // Every cell of row 2, and only those, in red.
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < columns; ++column) {
                const QRect cell = view.visualRect(model.index(row, column));
                bool red = false;
                for (int y = cell.top(); y <= cell.bottom() && !red; ++y)
                    for (int x = cell.left(); x <= cell.right() && !red; ++x) {
                        const QColor pixel = image.pixelColor(x, y);
                        red = pixel.red() > 180 && pixel.green() < 80 && pixel.blue() < 80;
                    }
                QCOMPARE(red, row == 2);
            }
        }
    }
}

QTEST_MAIN(CatalogueCellsTest)
#include "tst_catalogue_cells.moc"
