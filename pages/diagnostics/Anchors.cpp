/*
 * Keeps registered child widgets at their recorded distances from the anchored sides of one
 * parent. Place sets a widget's bounds and records its four margins against the parent's present
 * size. An event filter on the parent runs Apply on each resize; Apply stretches a widget anchored
 * on two opposite sides and moves one anchored only at the right or bottom.
 */
#include "pages/diagnostics/Anchors.h"

#include <QEvent>
#include <QWidget>

AnchorLayout::AnchorLayout(QWidget* parent) : QObject(parent), parent_(parent)
{
    parent_->installEventFilter(this);
}

void AnchorLayout::Record(QWidget* widget, Entry& entry)
{
    const QRect g = widget->geometry();
    entry.left = g.x();
    entry.top = g.y();
    entry.width = g.width();
    entry.height = g.height();
    // The right and bottom margins come from the parent's size at this moment, so if the parent is
    // resized without a resize event reaching the filter, Apply later shifts the widget by the
    // difference.
    entry.right = parent_->width() - (g.x() + g.width());
    entry.bottom = parent_->height() - (g.y() + g.height());
}

void AnchorLayout::Place(QWidget* widget, int left, int top, int width, int height, int anchors)
{
    widget->setGeometry(left, top, width, height);
    Entry& e = entries_[widget];
    e.anchors = anchors;
    Record(widget, e);
    // Forget a widget that goes away before its parent.
    connect(widget, &QObject::destroyed, this, [this, widget] { entries_.erase(widget); });
}

void AnchorLayout::Refresh(QWidget* widget)
{
    auto it = entries_.find(widget);
    if (it != entries_.end()) Record(widget, it->second);
}

void AnchorLayout::Apply()
{
    const int pw = parent_->width();
    const int ph = parent_->height();
    for (auto& [widget, e] : entries_) {
        int x = e.left, w = e.width, y = e.top, h = e.height;
        if ((e.anchors & Left) && (e.anchors & Right)) {
            w = pw - e.left - e.right;
        } else if (e.anchors & Right) {
            x = pw - e.right - e.width;
        }
        if ((e.anchors & Top) && (e.anchors & Bottom)) {
            h = ph - e.top - e.bottom;
        } else if (e.anchors & Bottom) {
            y = ph - e.bottom - e.height;
        }
        // Stretched sizes stop at 0 when the parent becomes narrower or shorter than the margins.
        widget->setGeometry(x, y, w < 0 ? 0 : w, h < 0 ? 0 : h);
    }
}

bool AnchorLayout::eventFilter(QObject* watched, QEvent* event)
{
    // The base filter returns false, so the resize still reaches the parent.
    if (watched == parent_ && event->type() == QEvent::Resize) Apply();
    return QObject::eventFilter(watched, event);
}
