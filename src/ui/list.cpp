#include "ui/list.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

#include "platform/ui_thread.h"
#include "ui/notify.h"
#include "ui/skin_layout.h"

void SkinRow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        if (auto* owner = dynamic_cast<RowOwner*>(ControlOfWidget(this))) {
            owner->RowPressed();
            return;
        }
    }
    QWidget::mousePressEvent(event);
}

// ---- CListContainerElementUI

CListContainerElementUI::CListContainerElementUI() : CHorizontalLayoutUI(MakeWidget<SkinRow>()) {}

LPCTSTR CListContainerElementUI::GetClass() const { return L"ListContainerElementUI"; }

void* CListContainerElementUI::GetInterface(LPCTSTR name) {
    if (NamesEqual(name, L"ListContainerElement") || NamesEqual(name, L"ListItem")) return this;
    return CHorizontalLayoutUI::GetInterface(name);
}

CListUI* CListContainerElementUI::GetOwner() const { return dynamic_cast<CListUI*>(GetParent()); }

int CListContainerElementUI::GetIndex() const {
    CListUI* owner = GetOwner();
    return owner ? owner->GetItemIndex(const_cast<CListContainerElementUI*>(this)) : -1;
}

bool CListContainerElementUI::IsSelected() const {
    CListUI* owner = GetOwner();
    return owner && owner->GetCurSel() == GetIndex() && GetIndex() >= 0;
}

void CListContainerElementUI::RowPressed() {
    CListUI* owner = GetOwner();
    SendNotify(DUI_MSGTYPE_ITEMCLICK);
    // The click may have removed (and deleted) the row: only its address is used from here.
    if (!owner) return;
    int index = owner->GetItemIndex(this);
    if (index >= 0) owner->SelectItem(index);
}

void CListContainerElementUI::ShowSelected(bool selected) {
    if (QWidget* widget = GetWidget()) {
        widget->setProperty("selected", selected);
        widget->style()->unpolish(widget);
        widget->style()->polish(widget);
        widget->update();
    }
}

// ---- CListUI

CListUI::CListUI() : CListUI(MakeWidget<QScrollArea>(), MakeWidget<SkinBackground>()) {}

CListUI::CListUI(QScrollArea* area, QWidget* body)
    : CVerticalLayoutUI(area, body), area_(area), body_(body) {
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidgetResizable(true);
    body->setObjectName(QStringLiteral("listBody"));
    area->setWidget(body);
}

LPCTSTR CListUI::GetClass() const { return L"ListUI"; }

void* CListUI::GetInterface(LPCTSTR name) {
    return NamesEqual(name, L"List") ? this : CVerticalLayoutUI::GetInterface(name);
}

int CListUI::GetCurSel() const {
    return CallOnUiThread([&] { return selected_ ? GetItemIndex(selected_) : -1; });
}

bool CListUI::SelectItem(int index, bool takeFocus, bool triggerEvent) {
    return CallOnUiThread([&] {
        CControlUI* item = GetItemAt(index);
        if (!item) return false;
        int old = GetCurSel();
        if (item != selected_) {
            if (auto* previous = dynamic_cast<CListContainerElementUI*>(selected_)) previous->ShowSelected(false);
            selected_ = item;
            if (auto* row = dynamic_cast<CListContainerElementUI*>(item)) row->ShowSelected(true);
        }
        EnsureVisible(index);
        if (takeFocus && item->GetWidget()) item->GetWidget()->setFocus(Qt::OtherFocusReason);
        if (triggerEvent) SendNotify(DUI_MSGTYPE_ITEMSELECT, static_cast<WPARAM>(index), static_cast<LPARAM>(old));
        return true;
    });
}

void CListUI::EnsureVisible(int index) {
    RunOnUiThread([&] {
        CControlUI* item = GetItemAt(index);
        if (item && item->GetWidget()) area_->ensureWidgetVisible(item->GetWidget(), 0, 0);
    });
}

void CListUI::OnChildRemoved(CControlUI* control) {
    if (control == selected_) selected_ = nullptr;
}

CListUI::Page CListUI::AppendPage() {
    auto* widget = new QWidget(body_);
    auto* layout = new SkinBoxLayout(SkinBoxLayout::Axis::Vertical);
    widget->setLayout(layout);
    layout->SetChildPadding(ChildLayout()->ChildPadding());
    layout->SetCrossAlignment(ChildLayout()->CrossAlignment());
    ChildLayout()->InsertWidget(-1, widget);
    pages_.push_back(Page{widget, layout});
    return pages_.back();
}

void CListUI::PlaceChild(int index, CControlUI* control) {
    if (!control->GetWidget()) return;
    // Appending fills the last page and then starts a new one; an insertion joins the page that
    // holds the row now at its place, which may so grow past kRowsPerPage.
    const bool append = index + 1 >= static_cast<int>(items_.size());
    if (!append) {
        for (const Page& page : pages_) {
            if (index < page.layout->count()) {
                page.layout->InsertControl(index, control);
                return;
            }
            index -= page.layout->count();
        }
    }
    if (pages_.empty() || pages_.back().layout->count() >= kRowsPerPage) AppendPage();
    pages_.back().layout->InsertControl(-1, control);
}

void CListUI::UnplaceChild(CControlUI* control) {
    QWidget* widget = control->GetWidget();
    if (!widget) return;
    for (auto it = pages_.begin(); it != pages_.end(); ++it) {
        if (widget->parentWidget() != it->widget) continue;
        it->layout->RemoveControl(control);
        if (it->layout->count() == 0) {
            // The row's widget is the caller's to delete or keep: it must not go with the page.
            widget->hide();
            widget->setParent(nullptr);
            ChildLayout()->removeWidget(it->widget);
            delete it->widget;
            pages_.erase(it);
        }
        return;
    }
}

void CListUI::OnLayoutSettingsChanged() {
    for (const Page& page : pages_) {
        page.layout->SetChildPadding(ChildLayout()->ChildPadding());
        page.layout->SetCrossAlignment(ChildLayout()->CrossAlignment());
    }
}
