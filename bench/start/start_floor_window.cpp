// The floor of the start measurement: a plain Qt Widgets window with a 30-row table, reporting
// its first painted rows the way the program does.
#include "app/FirstPaintReport.h"

#include <QApplication>
#include <QStandardItemModel>
#include <QTableView>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QStandardItemModel model(30, 9);
    for (int row = 0; row < model.rowCount(); ++row)
        for (int column = 0; column < model.columnCount(); ++column)
            model.setItem(row, column,
                          new QStandardItem(QStringLiteral("Товар %1.%2").arg(row).arg(column)));
    QTableView view;
    view.setModel(&model);
    view.resize(1000, 700);
    kv::reportFirstRowsPainted(view);
    view.show();
    return application.exec();
}
