#pragma once

#include <QAbstractTableModel>
#include <QDate>
#include <QString>
#include <QStringList>

namespace kv {

class CatalogueQuery;

// The catalogue grid's columns, bound to the query's fields by name.
struct GridColumn
{
    QString field;
    QString title;
    int width = 0;
    bool visible = true;
};
// The nine columns of the catalogue grid, column 7 the price ("Цена").
QList<GridColumn> catalogueGridColumns();
inline constexpr int kPriceGridColumn = 7;
inline constexpr int kCreateDateGridColumn = 8;

// Table model of the open query result: fetches the texts of the rows the view shows.
class CatalogueModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit CatalogueModel(CatalogueQuery& query, QObject* parent = nullptr);

    void setPriceField(const QString& field); // the field of column 7
    const QList<GridColumn>& columns() const { return m_columns; }
    // Whether a row's goods are new (isNewGoods) by its CreateDate, read from the stored date
    // without going through its text where the field is a date.
    bool isNewGoods(int row, const QDate& today, int highlightDays) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    void rebind();

    CatalogueQuery& m_query;
    QList<GridColumn> m_columns;
    QList<int> m_queryColumn; // grid column -> query column, -1 when the query lacks the field
};

} // namespace kv
