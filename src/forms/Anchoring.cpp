#include "forms/Anchoring.h"

#include <QEvent>
#include <QWidget>

#include <algorithm>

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
    const QRect& designed = placement.designed;
    const Anchors anchors = placement.anchors;
    const QSize parent = m_parent->size();
    const Span horizontal =
        anchoredSpan(designed.x(), designed.width(), m_designedClientSize.width(), parent.width(),
                     anchors.testFlag(Anchor::Left), anchors.testFlag(Anchor::Right));
    const Span vertical = anchoredSpan(
        designed.y(), designed.height(), m_designedClientSize.height(), parent.height(),
        anchors.testFlag(Anchor::Top), anchors.testFlag(Anchor::Bottom));
    child->setGeometry(horizontal.start, vertical.start, horizontal.length, vertical.length);
}

} // namespace kv
