#pragma once

#include "catalogue/CatalogueStatement.h"

#include <QDate>
#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace kv {

class PriceTable;

// The catalogue's one query object: close, replace the statement, open; first, next, end of
// data; a field of the current row by name as text. The catalogue model shows its open result.
class CatalogueQuery : public QObject
{
    Q_OBJECT
public:
    // folder: where the table files are (DataDir).
    explicit CatalogueQuery(QString folder, QObject* parent = nullptr);
    ~CatalogueQuery() override;

    void close();
    // Replacing the statement closes the query: an open result belongs to its statement.
    void setStatement(CatalogueStatement statement);
    const CatalogueStatement& statement() const { return m_statement; }
    // Opens the statement; the first row becomes current. A missing or unreadable table throws
    // Error "Не удалось открыть …", a column that names no field Error "Поле … не найдено";
    // the query then stays closed. A table replaced or deleted since the last open is noticed.
    void open();
    // Opens the statement again with the table read anew from the file as it is now, even
    // when the file looks unchanged. Throws as open() does.
    void reload();
    bool isOpen() const { return m_open; }

    // Rows of the result; for the full list opened while the table's index is still being
    // built, this waits for it.
    int rowCount() const;
    // Rows of the result that can be read now without waiting: the full list shows the
    // table's first page at once and grows to every row (rowsAppended) when the index is
    // complete; any other result is whole when it opens.
    int shownRowCount() const { return m_open ? m_shownRows : 0; }
    void first();
    void next();
    bool eof() const;
    int currentRow() const { return m_current; }
    void setCurrentRow(int row);

    // Text of a field of the current row, by name without regard to case. Numbers in the
    // locale's general format, dates in its short form, empty values as "". Throws
    // Error "Поле … не найдено" for an unknown name or a closed query.
    QString fieldText(const QString& name) const;
    // Texts of the named fields of the current row, all from one read of its record, or
    // nullopt when the row cannot be offered as it is shown: the file is no longer the one the
    // result was built from (replaced, rewritten, shortened or gone) or its record cannot be
    // read whole. Throws as fieldText() for an unknown name or a closed query.
    std::optional<QStringList> currentRowTexts(const QStringList& names) const;
    // Text of the column-th selected column of a row of the result; "" for a row whose record
    // cannot be read any more.
    QString text(int row, int column) const;
    // The date that a date column of a row stores, straight from its bytes, as storedDate()
    // gives it (an invalid date for an empty one); nullopt when the column is not a date field
    // or its bytes are not a date, whose text() is then the one to go by.
    std::optional<QDate> storedDate(int row, int column) const;
    // Selected column index of a field name (any case), or -1.
    int columnIndex(const QString& name) const;

Q_SIGNALS:
    void aboutToChange(); // before close/open changes the result
    void changed();       // after the result changed (opened or closed)
    void currentRowChanged(int row);
    // The shown rows grow by those from first to last (shownRowCount()).
    void rowsAboutToBeAppended(int first, int last);
    void rowsAppended();

private:
    void clearResult();
    void showAllRows();
    bool hasRow(int row) const;
    int tableRow(int row) const;

    QString m_folder;
    CatalogueStatement m_statement;
    std::shared_ptr<const PriceTable> m_table;
    QFutureWatcher<void> m_indexBuilt; // of m_table
    bool m_wholeTable = false;         // the result is every row of the table, in row order
    std::vector<int> m_rows;           // rows of the table in the result otherwise (Select)
    int m_shownRows = 0;               // shownRowCount()
    QStringList m_distinct;            // values of the result (DistinctValues)
    std::vector<int> m_columnFields;   // selected column -> table field
    bool m_open = false;
    int m_current = 0;
};

} // namespace kv
