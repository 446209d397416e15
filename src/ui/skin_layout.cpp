/*
 * Implements a box layout that places children along one axis, or stacks them all in one area,
 * using the controls' fixed sizes and padding instead of Qt size policies. Each entry pairs a
 * QLayoutItem with the CControlUI that owns its widget. Entries that Qt adds through addItem have
 * no control and depend only on widget visibility. setGeometry splits what fixed sizes, padding
 * and child padding leave equally among the rest, sets widget geometry directly, and shows widgets
 * inserted into a visible container only once they have a place.
 */
#include "ui/skin_layout.h"

#include <QWidget>
#include <QWidgetItem>
#include <algorithm>

#include "ui/control.h"

// Entries without a widget are never laid out. With a control, the control's visibility decides,
// so a widget still waiting for its first show is counted.
bool SkinBoxLayout::Shown(const Entry& entry) {
    QWidget* widget = entry.item->widget();
    if (!widget) return false;
    if (entry.control) return entry.control->IsVisible();
    return !widget->isHidden();
}

SkinBoxLayout::SkinBoxLayout(Axis axis) : axis_(axis) {
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
}

SkinBoxLayout::~SkinBoxLayout() {
    for (Entry& entry : entries_) delete entry.item;
}

// Controls without a widget are skipped, an out-of-range index appends, and the widget is moved
// under the container's widget.
void SkinBoxLayout::InsertControl(int index, CControlUI* control) {
    QWidget* widget = control->GetWidget();
    if (!widget) return;
    if (parentWidget() && widget->parentWidget() != parentWidget()) {
        widget->setParent(parentWidget());
    }
    if (index < 0 || index > entries_.size()) index = static_cast<int>(entries_.size());
    Entry entry{new QWidgetItem(widget), control};
    // A hidden control's widget is hidden. In a visible container the show waits for setGeometry
    // so the widget first appears in its place; in a hidden one it is shown now and appears with
    // the container.
    if (parentWidget()) {
        if (!control->IsVisible())
            widget->hide();
        else if (parentWidget()->isVisible())
            entry.showPending = true;
        else
            widget->show();
    }
    entries_.insert(index, entry);
    invalidate();
}

// Removes only the first entry with this control and deletes its item, not the widget.
void SkinBoxLayout::RemoveControl(CControlUI* control) {
    for (int i = 0; i < entries_.size(); ++i) {
        if (entries_[i].control == control) {
            delete entries_[i].item;
            entries_.removeAt(i);
            invalidate();
            return;
        }
    }
}

void SkinBoxLayout::ForgetControls() {
    // Afterwards every entry behaves like one without a control: natural size, no padding,
    // visibility from the widget.
    for (Entry& entry : entries_) entry.control = nullptr;
}

int SkinBoxLayout::FixedMain(const Entry& entry) const {
    const bool vertical = axis_ != Axis::Horizontal;
    // An entry without a control has no fixed size, so it shares free space.
    if (!entry.control) return 0;
    return vertical ? entry.control->GetFixedHeight() : entry.control->GetFixedWidth();
}

void SkinBoxLayout::SetChildPadding(int padding) {
    // Negative padding becomes 0.
    childPadding_ = std::max(padding, 0);
    invalidate();
}

void SkinBoxLayout::SetCrossAlignment(Qt::Alignment alignment) {
    crossAlignment_ = alignment;
    invalidate();
}

void SkinBoxLayout::addItem(QLayoutItem* item) {
    entries_.append(Entry{item, nullptr});
}

int SkinBoxLayout::count() const {
    return static_cast<int>(entries_.size());
}

QLayoutItem* SkinBoxLayout::itemAt(int index) const {
    return index >= 0 && index < entries_.size() ? entries_[index].item : nullptr;
}

// The caller takes the item and must delete it.
QLayoutItem* SkinBoxLayout::takeAt(int index) {
    if (index < 0 || index >= entries_.size()) return nullptr;
    QLayoutItem* item = entries_[index].item;
    entries_.removeAt(index);
    return item;
}

Qt::Orientations SkinBoxLayout::expandingDirections() const {
    return Qt::Horizontal | Qt::Vertical;
}

// Example: vertical, two shown rows of fixed height 20 and 30, top padding 5 on the second, child
// padding 4: main = 20 + 35 + 4 = 59, and cross is the widest width. For the minimum, rows without
// a fixed size count only their padding.
QSize SkinBoxLayout::Measure(bool minimum) const {
    const bool vertical = axis_ == Axis::Vertical;
    int main = 0, cross = 0, shown = 0;
    for (const Entry& entry : entries_) {
        if (!Shown(entry)) continue;
        ++shown;
        RECT pad = entry.control ? entry.control->GetPadding() : RECT{};
        int fixedW = entry.control ? entry.control->GetFixedWidth() : 0;
        int fixedH = entry.control ? entry.control->GetFixedHeight() : 0;
        QSize natural = minimum ? QSize(0, 0) : entry.item->sizeHint();
        int w = (fixedW ? fixedW : natural.width()) + pad.left + pad.right;
        int h = (fixedH ? fixedH : natural.height()) + pad.top + pad.bottom;
        if (axis_ == Axis::Stack) {
            main = std::max(main, h);
            cross = std::max(cross, w);
        } else {
            main += vertical ? h : w;
            cross = std::max(cross, vertical ? w : h);
        }
    }
    // Stacked children overlap, so child padding is not added.
    if (axis_ != Axis::Stack && shown > 1) main += childPadding_ * (shown - 1);
    QMargins m = contentsMargins();
    if (axis_ == Axis::Horizontal)
        return QSize(main + m.left() + m.right(), cross + m.top() + m.bottom());
    return QSize(cross + m.left() + m.right(), main + m.top() + m.bottom());
}

QSize SkinBoxLayout::sizeHint() const {
    return Measure(false);
}

QSize SkinBoxLayout::minimumSize() const {
    return Measure(true);
}

void SkinBoxLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const QRect area = rect.marginsRemoved(contentsMargins());
    const bool vertical = axis_ != Axis::Horizontal;

    QList<Entry*> shown;
    QList<QWidget*> toShow;
    for (Entry& entry : entries_) {
        if (Shown(entry)) shown.append(&entry);
    }
    // Fixed sizes and padding first; what is left goes in equal shares to the others.
    int used = 0, shares = 0;
    for (const Entry* entry : shown) {
        RECT pad = entry->control ? entry->control->GetPadding() : RECT{};
        int fixed = FixedMain(*entry);
        used += fixed + (vertical ? pad.top + pad.bottom : pad.left + pad.right);
        // Only children without a fixed main size take a share.
        if (!fixed) ++shares;
    }
    if (shown.size() > 1) used += childPadding_ * static_cast<int>(shown.size() - 1);
    const int mainSize = vertical ? area.height() : area.width();
    // Clamped at 0, so in an overfull layout the flexible children get no room.
    int freeSpace = std::max(0, mainSize - used);

    int pos = vertical ? area.top() : area.left();
    for (Entry* entry : shown) {
        CControlUI* control = entry->control;
        RECT pad = control ? control->GetPadding() : RECT{};
        int fixedMain = FixedMain(*entry);
        int fixedCross = !control   ? 0
                         : vertical ? control->GetFixedWidth()
                                    : control->GetFixedHeight();
        int before = vertical ? pad.top : pad.left, after = vertical ? pad.bottom : pad.right;
        int crossBefore = vertical ? pad.left : pad.top,
            crossAfter = vertical ? pad.right : pad.bottom;

        int mainExtent = fixedMain;
        if (!fixedMain) {
            // Each flexible child takes its share of what remains and the last takes the rest: 100
            // pixels for 3 gives 33, 33, 34.
            mainExtent = shares > 1 ? freeSpace / shares : freeSpace;
            freeSpace -= mainExtent;
            --shares;
        }
        const int crossStart = vertical ? area.left() : area.top();
        const int crossRoom = (vertical ? area.width() : area.height()) - crossBefore - crossAfter;
        // Without a fixed cross size the child fills the room, so alignment moves only children of
        // fixed cross size.
        int crossExtent = fixedCross ? fixedCross : std::max(crossRoom, 0);
        int crossPos = crossStart + crossBefore;
        const Qt::Alignment centre = vertical ? Qt::AlignHCenter : Qt::AlignVCenter;
        const Qt::Alignment end = vertical ? Qt::AlignRight : Qt::AlignBottom;
        // Example: 100 pixels of room and a fixed 40 gives an offset of 30 when centred, or 60
        // when aligned to the end.
        if (crossAlignment_ & centre)
            crossPos += (crossRoom - crossExtent) / 2;
        else if (crossAlignment_ & end)
            crossPos += crossRoom - crossExtent;

        // In a stack, every child starts at the top, and flexible ones take the whole height less
        // their padding.
        int mainPos = axis_ == Axis::Stack ? area.top() + before : pos + before;
        if (axis_ == Axis::Stack && !fixedMain)
            mainExtent = std::max(0, area.height() - before - after);
        QRect placed = vertical ? QRect(crossPos, mainPos, crossExtent, mainExtent)
                                : QRect(mainPos, crossPos, mainExtent, crossExtent);
        // Straight to the widget: the item would shrink buttons to their natural height.
        if (QWidget* widget = entry->item->widget())
            widget->setGeometry(placed);
        else
            entry->item->setGeometry(placed);
        if (entry->showPending) {
            entry->showPending = false;
            toShow.append(entry->item->widget());
        }
        // Advances past the padding, the extent and the gap to the next child.
        if (axis_ != Axis::Stack) pos += before + mainExtent + after + childPadding_;
    }
    // Each show would lay this container out again (it marks the layout out of date): with the
    // layout off they cost nothing, and one more pass follows for all of them.
    if (!toShow.isEmpty()) {
        const bool enabled = isEnabled();
        setEnabled(false);
        for (QWidget* widget : toShow) widget->show();
        // Restores the earlier state instead of always enabling.
        setEnabled(enabled);
    }
}
