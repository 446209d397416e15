/*
 * Shows a CListUI's rows in a QScrollArea, making widgets only for rows near the view.
 * UpdateOffsets computes each row's top and height into tops_ and heights_ and sizes ListBody, the
 * widget inside the scroll area, to hold all the rows. Arrange runs when the body is resized or
 * shown, on scrolling, and once per event-loop turn after rows change. It places the rows within
 * half a screen of the view and lets rows that moved away give their widgets up. The selection is
 * the row pointer selected_, shown through the row's "selected" property; EnsureVisible keeps a
 * scroll target until the scroll area can reach it.
 */
#include "ui/list.h"

#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>

#include "platform/ui_thread.h"
#include "ui/notify.h"

// Only a left press on a widget whose control is a RowOwner is taken, and that press is consumed
// rather than passed to QWidget; other buttons, and widgets without such a control, get the
// default handling.
void SkinRow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        if (auto* owner = dynamic_cast<RowOwner*>(ControlOfWidget(this))) {
            owner->RowPressed();
            return;
        }
    }
    QWidget::mousePressEvent(event);
}

// The widget the rows sit in, as tall as all of them together; it tells its list when the rows
// must be placed again.
class ListBody : public QWidget {
  public:
    // The object name lets style sheets address the body, and WA_StyledBackground makes this plain
    // QWidget paint the background a style sheet gives it.
    explicit ListBody(CListUI* list) : list_(list) {
        setObjectName(QStringLiteral("listBody"));
        setAttribute(Qt::WA_StyledBackground, true);
    }
    // The list is going: nothing may reach it any more.
    void Forget() { list_ = nullptr; }
    void Arrange() {
        if (list_) list_->Arrange();
    }
    // However many rows change at once, they are placed once, when control returns to the loop.
    void ArrangeSoon() {
        // Many rows changing in one turn of the event loop queue a single call. The flag is
        // cleared before Arrange runs, so a change made during Arrange queues another call.
        if (arrangeQueued_) return;
        arrangeQueued_ = true;
        // With the body as the context object, Qt drops the queued call if the body is deleted
        // first.
        QMetaObject::invokeMethod(
            this,
            [this] {
                arrangeQueued_ = false;
                Arrange();
            },
            Qt::QueuedConnection);
    }

  protected:
    // A new width or height changes which rows are near the view and how wide they are placed.
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        Arrange();
    }
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        Arrange();
    }

  private:
    // A raw pointer back to the list, cleared by Forget in the list's destructor.
    CListUI* list_;
    bool arrangeQueued_ = false;
};

// ---- CListContainerElementUI

CListContainerElementUI::CListContainerElementUI() : CHorizontalLayoutUI(&NewSkinWidget<SkinRow>) {}

LPCTSTR CListContainerElementUI::GetClass() const {
    return L"ListContainerElementUI";
}

// Answers for both "ListContainerElement" and "ListItem", then for the kinds of a horizontal
// layout.
void* CListContainerElementUI::GetInterface(LPCTSTR name) {
    if (NamesEqual(name, L"ListContainerElement") || NamesEqual(name, L"ListItem")) return this;
    return CHorizontalLayoutUI::GetInterface(name);
}

// Only a row whose direct parent is a CListUI has an owner; for any other row, GetIndex is -1.
CListUI* CListContainerElementUI::GetOwner() const {
    return dynamic_cast<CListUI*>(GetParent());
}

int CListContainerElementUI::GetIndex() const {
    CListUI* owner = GetOwner();
    return owner ? owner->GetItemIndex(const_cast<CListContainerElementUI*>(this)) : -1;
}

// The index check matters: a row its owner does not hold has index -1, which would equal
// GetCurSel's -1 when nothing is selected.
bool CListContainerElementUI::IsSelected() const {
    CListUI* owner = GetOwner();
    return owner && owner->GetCurSel() == GetIndex() && GetIndex() >= 0;
}

void CListContainerElementUI::RowPressed() {
    CListUI* owner = GetOwner();
    SendNotify(DUI_MSGTYPE_ITEMCLICK);
    // The click may have removed (and deleted) the row: only its address is used from here.
    if (!owner) return;
    // The index is looked up again after the notification, because the handler may have moved or
    // removed rows; a removed row gives -1, and nothing is selected.
    int index = owner->GetItemIndex(this);
    if (index >= 0) owner->SelectItem(index);
}

// A row whose widget was given up and made again gets its selected look back from shownSelected_.
void CListContainerElementUI::SetUpWidget(QWidget* widget) {
    CHorizontalLayoutUI::SetUpWidget(widget);
    if (shownSelected_) widget->setProperty("selected", true);
}

// The state is kept even when the row has no widget. When it has one, unpolish and polish make
// style sheet rules on the selected property apply again.
void CListContainerElementUI::ShowSelected(bool selected) {
    shownSelected_ = selected;
    if (QWidget* widget = GetRealizedWidget()) {
        widget->setProperty("selected", selected);
        widget->style()->unpolish(widget);
        widget->style()->polish(widget);
        widget->update();
    }
}

// ---- CListUI

CListUI::CListUI() : CListUI(MakeWidget<QScrollArea>()) {}

// The scroll area is the control's own widget for life. setWidgetResizable makes the body follow
// the viewport's width and never be shorter than the minimum height that UpdateOffsets sets.
// Scrolling rearranges the rows, so rows coming into view get widgets.
CListUI::CListUI(QScrollArea* area) : CVerticalLayoutUI(area), area_(area) {
    auto* body = new ListBody(this);
    body_ = body;
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidgetResizable(true);
    area->setWidget(body);
    QObject::connect(area->verticalScrollBar(), &QScrollBar::valueChanged, body,
                     [body] { body->Arrange(); });
}

CListUI::~CListUI() {
    // The rows go first (with the base class); the body may still get events until then.
    if (body_) body_->Forget();
}

LPCTSTR CListUI::GetClass() const {
    return L"ListUI";
}

void* CListUI::GetInterface(LPCTSTR name) {
    return NamesEqual(name, L"List") ? this : CVerticalLayoutUI::GetInterface(name);
}

// The selected row is stored by pointer, so its index follows insertions and removals; the result
// is -1 when nothing is selected.
int CListUI::GetCurSel() const {
    return OnUiThreadOnly([&] { return selected_ ? GetItemIndex(selected_) : -1; });
}

// An index without a row returns false and changes nothing. Selecting the row that is already
// selected still scrolls, focuses and notifies, with the old index equal to the new one. The
// notification carries the new index in wParam and the old one in lParam.
bool CListUI::SelectItem(int index, bool takeFocus, bool triggerEvent) {
    return OnUiThreadOnly([&] {
        CControlUI* item = GetItemAt(index);
        if (!item) return false;
        int old = GetCurSel();
        if (item != selected_) {
            if (auto* previous = dynamic_cast<CListContainerElementUI*>(selected_))
                previous->ShowSelected(false);
            selected_ = item;
            if (auto* row = dynamic_cast<CListContainerElementUI*>(item)) row->ShowSelected(true);
        }
        EnsureVisible(index);
        if (takeFocus) {
            // Only a row that has a widget can take the focus; EnsureVisible has already arranged
            // the list by this point.
            if (QWidget* widget = item->GetRealizedWidget()) widget->setFocus(Qt::OtherFocusReason);
        }
        if (triggerEvent)
            SendNotify(DUI_MSGTYPE_ITEMSELECT, static_cast<WPARAM>(index),
                       static_cast<LPARAM>(old));
        return true;
    });
}

void CListUI::EnsureVisible(int index) {
    OnUiThreadOnly([&] {
        CControlUI* row = GetItemAt(index);
        if (!row || !body_) return;
        // The target is a row pointer, so it survives rows being inserted before it;
        // OnChildRemoved clears it if the row is removed.
        scrollTarget_ = row;
        Arrange();
        // Until the scroll area has taken the list's height in, it cannot scroll that far.
        if (scrollTarget_) body_->ArrangeSoon();
    });
}

// Nothing scrolls until Qt has taken the body's new height in: the body must have reached its
// minimum height, and the bar's maximum must equal the body height minus the viewport height.
// Otherwise the target stays set for a later pass.
void CListUI::ScrollToTarget() {
    const int index = scrollTarget_ ? GetItemIndex(scrollTarget_) : -1;
    if (index < 0) return;
    QScrollBar* bar = area_->verticalScrollBar();
    const int range = std::max(body_->height() - area_->viewport()->height(), 0);
    if (body_->height() < body_->minimumHeight() || bar->maximum() != range) return;
    const int halfHeight = heights_[static_cast<size_t>(index)] / 2;
    // The point asked for is the row's middle, with a margin of half the row's height, so the
    // whole row comes into view: a row at 400 with height 40 asks for 420 with margin 20, which
    // covers 400 to 440.
    area_->ensureVisible(0, tops_[static_cast<size_t>(index)] + halfHeight, 0, halfHeight);
    scrollTarget_ = nullptr;
}

// Both are raw pointers to rows; clearing them here keeps a removed row from being used after it
// is gone.
void CListUI::OnChildRemoved(CControlUI* control) {
    if (control == selected_) selected_ = nullptr;
    if (control == scrollTarget_) scrollTarget_ = nullptr;
}

// The index is not needed, because all offsets are recomputed on the next arrange.
void CListUI::PlaceChild(int, CControlUI*) {
    RowsChanged();
}

// The row leaves placed_, so a later pass neither releases it nor places it.
void CListUI::UnplaceChild(CControlUI* control) {
    auto it = std::find(placed_.begin(), placed_.end(), control);
    if (it != placed_.end()) placed_.erase(it);
    RowsChanged();
}

void CListUI::OnLayoutSettingsChanged() {
    RowsChanged();
}

void CListUI::OnChildLayoutChanged(CControlUI*) {
    RowsChanged();
}

void CListUI::RowsChanged() {
    offsetsStale_ = true;
    if (body_) body_->ArrangeSoon();
}

// A row needs a fixed height to be released. Without one, RowHeight measures the row through its
// widget, and the next offset update would make the widget again.
bool CListUI::CanDropWidgets(const CControlUI* row) {
    return row->GetFixedHeight() > 0 && row->CanReleaseWidget();
}

// With no fixed height, the row's widget is made if need be for its size hint; the height is 0
// when no widget can be made.
int CListUI::RowHeight(CControlUI* row) const {
    if (int fixed = row->GetFixedHeight()) return fixed;
    QWidget* widget = row->GetWidget();
    return widget ? widget->sizeHint().height() : 0;
}

// Worked example: inset top 4, child padding 2, row A of height 30, row B hidden, and row C of
// height 20 with padding 1 above and below. A gets top 4 and ends at 34, and B gets top 34 and
// height 0. C gets top 34+2+1=37 and ends at 57+1=58. Hidden rows keep the running y, so
// tops_[i]+heights_[i] never decreases, which the binary search in PlaceRowsNearView relies on.
void CListUI::UpdateOffsets() {
    offsetsStale_ = false;
    const size_t count = items_.size();
    tops_.resize(count);
    heights_.resize(count);
    const RECT inset = Inset();
    int y = inset.top;
    bool first = true;
    for (size_t i = 0; i < count; ++i) {
        CControlUI* row = items_[i];
        if (!row->IsVisible()) {
            tops_[i] = y;
            heights_[i] = 0;
            continue;
        }
        // Child padding goes only between visible rows, never before the first one.
        if (!first) y += ChildPadding();
        first = false;
        const RECT pad = row->GetPadding();
        tops_[i] = y + pad.top;
        heights_[i] = RowHeight(row);
        y = tops_[i] + heights_[i] + pad.bottom;
    }
    // Growing the body resizes it at once, which arranges the rows again with these offsets.
    if (body_) body_->setMinimumHeight(y + inset.bottom);
}

void CListUI::Arrange() {
    if (!body_) return;
    if (arranging_) {
        // Showing and hiding rows may move the view (the keyboard focus leaving a row scrolls
        // to where it lands): the pass under way goes round again.
        arrangeAgain_ = true;
        return;
    }
    arranging_ = true;
    // A pass can leave work behind: arrangeAgain_ is set by a re-entered Arrange, and
    // offsetsStale_ is set when a row that is made or shown reports a layout change. At most three
    // passes run, and anything left over is queued for the next turn.
    for (int pass = 0; pass < 3; ++pass) {
        arrangeAgain_ = false;
        PlaceRowsNearView();
        if (!arrangeAgain_ && !offsetsStale_) break;
    }
    arranging_ = false;
    if (arrangeAgain_ || offsetsStale_) body_->ArrangeSoon();
}

void CListUI::PlaceRowsNearView() {
    // Offsets are brought up to date before ScrollToTarget reads tops_ and heights_.
    if (offsetsStale_) UpdateOffsets();
    ScrollToTarget();

    // The rows within half a screen of the view, so that scrolling finds them made.
    const int viewTop = area_->verticalScrollBar()->value();
    // The height is at least 1, so a viewport that has no height yet still yields a range.
    const int viewHeight = std::max(area_->viewport()->height(), 1);
    // For example, a scroll value of 1000 and a viewport of 400 place the rows that reach below
    // 800 and start above 1600.
    const int from = viewTop - viewHeight / 2;
    const int to = viewTop + viewHeight + viewHeight / 2;
    const auto count = static_cast<int>(items_.size());
    int first = 0;
    {
        int lo = 0, hi = count;  // the first row that ends below `from`
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            if (tops_[static_cast<size_t>(mid)] + heights_[static_cast<size_t>(mid)] > from)
                hi = mid;
            else
                lo = mid + 1;
        }
        first = lo;
    }

    const RECT inset = Inset();
    const int width = body_->width() - inset.left - inset.right;
    std::vector<CControlUI*> placed;
    auto place = [&](CControlUI* row, size_t index) {
        QWidget* widget = row->GetWidget();
        if (!widget) return;
        // Widgets made anew may have another parent, so they are moved into the body before being
        // placed.
        if (widget->parentWidget() != body_) widget->setParent(body_);
        const RECT pad = row->GetPadding();
        widget->setGeometry(inset.left + pad.left, tops_[index],
                            std::max(width - pad.left - pad.right, 0), heights_[index]);
        // Rows hidden by their control are placed but not shown; the rows the main loop passes in
        // are all visible.
        if (row->IsVisible() && widget->isHidden()) widget->show();
        placed.push_back(row);
    };
    // The loop stops at the first row that starts at or below to, and it skips invisible rows
    // within the range.
    for (int i = first; i < count && tops_[static_cast<size_t>(i)] < to; ++i) {
        CControlUI* row = items_[static_cast<size_t>(i)];
        if (row->IsVisible()) place(row, static_cast<size_t>(i));
    }
    // Rows that were placed and are now away from the view: they give their widgets up, or,
    // when they cannot, stay where they belong.
    std::vector<CControlUI*> inView = placed;
    std::sort(inView.begin(), inView.end());
    for (CControlUI* row : placed_) {
        if (std::binary_search(inView.begin(), inView.end(), row)) continue;
        if (CanDropWidgets(row)) {
            row->ReleaseWidget();
            continue;
        }
        // A kept row is placed again at its current offsets and stays in placed_, so every later
        // pass checks it again; a row no longer in the list (index -1) is dropped.
        const int index = GetItemIndex(row);
        if (index >= 0) place(row, static_cast<size_t>(index));
    }
    // placed_ now holds exactly the rows placed in this pass.
    placed_.swap(placed);
}
