/*
 * Watches a view's viewport through an event filter and, at the first paint event that finds rows
 * in the model, writes one line to the file named by the environment.
 */
#include "app/FirstPaintReport.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QFile>

namespace kv {

namespace {

// Lets the view's first paint with rows through and then writes the line.
class FirstPaintWatch : public QObject
{
public:
    // The view is the parent, so a watch that never meets rows is deleted with it.
    FirstPaintWatch(QAbstractItemView& view, QString path)
        : QObject(&view), m_view(view), m_path(std::move(path))
    {
        view.viewport()->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || !m_view.model() || m_view.model()->rowCount() == 0)
            return false;
        watched->removeEventFilter(this);
        watched->event(event);
        QFile report(m_path);
        if (report.open(QIODevice::WriteOnly))
            report.write("first rows painted\n");
        // Deferred, because this object's own eventFilter() is still running.
        deleteLater();
        return true;
    }

private:
    QAbstractItemView& m_view;
    QString m_path;
};

} // namespace

void reportFirstRowsPainted(QAbstractItemView& view)
{
    const QString path = qEnvironmentVariable("KVALTOR_REPORT_FIRST_PAINT");
    if (!path.isEmpty())
        new FirstPaintWatch(view, path);
}

} // namespace kv
