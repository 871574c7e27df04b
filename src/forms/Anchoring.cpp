#include "forms/Anchoring.h"

#include <QEvent>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace kv {
namespace {

// One axis of a placement: where the control starts and how long it is, given the parent's
// designed and current length along that axis.
struct Span
{
    int start;
    int length;
};

Span anchoredSpan(int designedStart, int designedLength, int designedParent, int parent,
                  bool nearAnchored, bool farAnchored)
{
    if (!farAnchored)
        return {designedStart, designedLength};
    const int farDistance = designedParent - (designedStart + designedLength);
    if (nearAnchored)
        return {designedStart, std::max(0, parent - farDistance - designedStart)};
    return {parent - farDistance - designedLength, designedLength};
}

} // namespace

Anchoring::Anchoring(QWidget* parent, QSize designedClientSize)
    : QObject(parent), m_parent(parent), m_designedClientSize(designedClientSize)
{
    parent->installEventFilter(this);
}

void Anchoring::place(QWidget* child, const QRect& designed, Anchors anchors)
{
    const Placement placement{designed, anchors};
    // A control deleted before its parent must not be moved afterwards.
    if (!m_placements.contains(child))
        connect(child, &QObject::destroyed, this, [this, child] { m_placements.remove(child); });
    m_placements.insert(child, placement);
    apply(child, placement);
}

bool Anchoring::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_parent && event->type() == QEvent::Resize) {
        for (auto it = m_placements.cbegin(); it != m_placements.cend(); ++it)
            apply(it.key(), it.value());
    }
    return QObject::eventFilter(watched, event);
}

void Anchoring::apply(QWidget* child, const Placement& placement) const
{
    child->setGeometry(placed(placement, m_parent->size()));
}

QRect Anchoring::placed(const Placement& placement, QSize parent) const
{
    const QRect& designed = placement.designed;
    const Anchors anchors = placement.anchors;
    const Span horizontal =
        anchoredSpan(designed.x(), designed.width(), m_designedClientSize.width(), parent.width(),
                     anchors.testFlag(Anchor::Left), anchors.testFlag(Anchor::Right));
    const Span vertical = anchoredSpan(
        designed.y(), designed.height(), m_designedClientSize.height(), parent.height(),
        anchors.testFlag(Anchor::Top), anchors.testFlag(Anchor::Bottom));
    return QRect(horizontal.start, vertical.start, horizontal.length, vertical.length);
}

bool Anchoring::fits(QSize parent, const QHash<QWidget*, QSize>& minimumSizes) const
{
    const QRect designedParent(QPoint(0, 0), m_designedClientSize);
    const QRect parentRect(QPoint(0, 0), parent);
    QList<std::pair<QRect, QRect>> shown; // designed and placed at this size
    for (auto it = m_placements.cbegin(); it != m_placements.cend(); ++it) {
        const Placement& placement = it.value();
        const QRect rect = placed(placement, parent);
        // A stretching control may not shrink below its own minimum (nor below its designed
        // size when that is smaller still).
        const QSize minimum = minimumSizes.value(it.key()).boundedTo(placement.designed.size());
        if (rect.width() < minimum.width() || rect.height() < minimum.height())
            return false;
        if (designedParent.contains(placement.designed) && !parentRect.contains(rect))
            return false;
        shown.append({placement.designed, rect});
    }
    for (qsizetype first = 0; first < shown.size(); ++first)
        for (qsizetype second = first + 1; second < shown.size(); ++second)
            if (!shown[first].first.intersects(shown[second].first) &&
                shown[first].second.intersects(shown[second].second))
                return false;
    return true;
}

QSize Anchoring::minimumClientSize() const
{
    QHash<QWidget*, QSize> minimumSizes;
    for (auto it = m_placements.cbegin(); it != m_placements.cend(); ++it)
        minimumSizes.insert(it.key(), anchoredMinimumSize(*it.key()));
    // From the designed size down, first the width at the designed height, then the height at
    // that width; each search ends at the first size that does not fit, so every size between
    // the minimum and the designed one fits.
    QSize minimum = m_designedClientSize;
    while (minimum.width() > 0 && fits(minimum - QSize(1, 0), minimumSizes))
        minimum.rwidth() -= 1;
    while (minimum.height() > 0 && fits(minimum - QSize(0, 1), minimumSizes))
        minimum.rheight() -= 1;
    return minimum;
}

QSize anchoredMinimumSize(const QWidget& widget)
{
    for (const QObject* child : widget.children()) {
        if (const auto* anchoring = dynamic_cast<const Anchoring*>(child))
            return anchoring->minimumClientSize().expandedTo(widget.minimumSize());
    }
    return widget.minimumSize().expandedTo(widget.minimumSizeHint());
}

} // namespace kv
