#pragma once

#include <QFlags>
#include <QHash>
#include <QObject>
#include <QRect>
#include <QSize>

class QWidget;

namespace kv {

enum class Anchor
{
    Left = 1,
    Top = 2,
    Right = 4,
    Bottom = 8
};
Q_DECLARE_FLAGS(Anchors, Anchor)

// Form-designer layout: every control gets its designed position and size within its parent
// (QWidget::setGeometry); edges that are anchored keep their distance to the parent's edges
// when the parent is resized. Without Left/Right the control keeps its left edge, and without
// Top/Bottom its top edge.
class Anchoring : public QObject
{
public:
    // parent must have its designed client size when children are placed.
    explicit Anchoring(QWidget* parent, QSize designedClientSize);

    void place(QWidget* child, const QRect& designed,
               Anchors anchors = Anchors(Anchor::Left) | Anchor::Top);

    // The smallest client size of the parent at which every placed control, hidden ones
    // included (they may be shown later), stays within the parent, keeps at least its own
    // minimum size where it stretches, and stays clear of every control it is clear of at the
    // designed size. Controls the design lays over others (a list covering a panel) keep that.
    QSize minimumClientSize() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Placement
    {
        QRect designed;
        Anchors anchors;
    };
    void apply(QWidget* child, const Placement& placement) const;
    QRect placed(const Placement& placement, QSize parent) const;
    bool fits(QSize parent, const QHash<QWidget*, QSize>& minimumSizes) const;

    QWidget* m_parent;
    QSize m_designedClientSize;
    QHash<QWidget*, Placement> m_placements;
};

// The smallest size the widget's controls allow: from its anchoring when it has one, otherwise
// what the widget itself asks for.
QSize anchoredMinimumSize(const QWidget& widget);

} // namespace kv

Q_DECLARE_OPERATORS_FOR_FLAGS(kv::Anchors)

namespace kv {

// The anchor sets the windows use.
inline const Anchors kLeftTop = Anchors(Anchor::Left) | Anchor::Top;
inline const Anchors kLeftTopBottom = kLeftTop | Anchor::Bottom;
inline const Anchors kLeftTopRight = kLeftTop | Anchor::Right;
inline const Anchors kAllSides = kLeftTopRight | Anchor::Bottom;
inline const Anchors kLeftRightBottom = Anchors(Anchor::Left) | Anchor::Right | Anchor::Bottom;
inline const Anchors kLeftBottom = Anchors(Anchor::Left) | Anchor::Bottom;
inline const Anchors kRightBottom = Anchors(Anchor::Right) | Anchor::Bottom;
inline const Anchors kRightTop = Anchors(Anchor::Right) | Anchor::Top;

} // namespace kv
