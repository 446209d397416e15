/*
 * Implements containers that own a list of child controls in items_ and, once their own widget
 * exists, put the children's widgets into a SkinBoxLayout whose axis comes from the direction.
 * Inset, child padding and cross alignment are stored in fields, so SetUpWidget can apply them
 * whenever the widget is made, and they are also pushed into the live layout when there is one.
 * Subclasses hook in through OnChildAdded and OnChildRemoved, PlaceChild and UnplaceChild, and
 * OnLayoutSettingsChanged. Adding a child hands it this container's manager and makes this
 * container its parent; removing it deletes it or, with doNotDestroy, detaches it and its widget.
 */
#include "ui/containers.h"

#include <QWidget>
#include <algorithm>

#include "platform/ui_thread.h"
#include "ui/resource_manager.h"
#include "ui/skin_layout.h"
#include "ui/skin_widgets.h"

namespace {

// Takes the Direction value as an int: Stack is 0, Vertical 1 and Horizontal 2 by declaration
// order, and any other number stacks.
SkinBoxLayout::Axis AxisOf(int direction) {
    switch (direction) {
        case 1:
            return SkinBoxLayout::Axis::Vertical;
        case 2:
            return SkinBoxLayout::Axis::Horizontal;
        default:
            return SkinBoxLayout::Axis::Stack;
    }
}

// One value sets flags on both axes, so "center" and "vcenter" give the same result, as do "right"
// and "bottom"; "left", "top" and any other text give an empty alignment.
Qt::Alignment AlignmentOf(LPCTSTR value) {
    if (NamesEqual(value, L"center") || NamesEqual(value, L"vcenter")) {
        return Qt::AlignHCenter | Qt::AlignVCenter;
    }
    if (NamesEqual(value, L"right") || NamesEqual(value, L"bottom"))
        return Qt::AlignRight | Qt::AlignBottom;
    return {};
}

}  // namespace

CContainerUI::CContainerUI() : CContainerUI(&NewSkinWidget<SkinBackground>, Direction::Stack) {}

CContainerUI::CContainerUI(WidgetFactory factory, Direction direction)
    : CControlUI(factory), direction_(direction) {}

// With no factory, Realize and SetUpWidget never run for this control, so layout_ stays null: the
// default PlaceChild and UnplaceChild do nothing, and CanReleaseWidget is false.
CContainerUI::CContainerUI(QWidget* widget) : CControlUI(widget) {}

// Runs each time the widget is made; the layout is built fresh from the stored settings, and
// children added before realization are inserted in their list order.
void CContainerUI::SetUpWidget(QWidget* widget) {
    CControlUI::SetUpWidget(widget);
    layout_ = new SkinBoxLayout(AxisOf(static_cast<int>(direction_)));
    layout_->setContentsMargins(inset_.left, inset_.top, inset_.right, inset_.bottom);
    layout_->SetChildPadding(childPadding_);
    layout_->SetCrossAlignment(crossAlignment_);
    widget->setLayout(layout_);
    for (size_t i = 0; i < items_.size(); ++i)
        layout_->InsertControl(static_cast<int>(i), items_[i]);
}

void CContainerUI::ForgetWidget() {
    // Children forget their widgets first, then the layout drops its references to them, before
    // the base unlinks this container's own widget.
    for (CControlUI* item : items_) item->ForgetWidget();
    // The layout goes with the widget; until then it must not reach the children.
    if (layout_) layout_->ForgetControls();
    layout_ = nullptr;
    CControlUI::ForgetWidget();
}

bool CContainerUI::CanReleaseWidget() const {
    // A container can give up its widget only if each child can remake its own as well.
    if (!CControlUI::CanReleaseWidget()) return false;
    return std::all_of(items_.begin(), items_.end(),
                       [](const CControlUI* item) { return item->CanReleaseWidget(); });
}

CContainerUI::~CContainerUI() {
    // items_ is emptied before any child is deleted, so a walk over this container's items_ during
    // a child's destruction finds none of the deleted children.
    std::vector<CControlUI*> items;
    items.swap(items_);
    for (CControlUI* item : items) delete item;
}

LPCTSTR CContainerUI::GetClass() const {
    return L"ContainerUI";
}

void* CContainerUI::GetInterface(LPCTSTR name) {
    if (NamesEqual(name, L"Container")) return this;
    return CControlUI::GetInterface(name);
}

bool CContainerUI::Add(CControlUI* control) {
    return AddAt(control, -1);
}

bool CContainerUI::AddAt(CControlUI* control, int index) {
    // A null control is refused outright and never reaches the UI thread call.
    if (!control) return false;
    return OnUiThreadOnly([&] {
        // Adding a control that is already a child fails and changes nothing.
        if (std::find(items_.begin(), items_.end(), control) != items_.end()) return false;
        // An index that is negative or past the end appends: with 3 children, AddAt(c, -1) and
        // AddAt(c, 7) both insert at index 3.
        if (index < 0 || index > static_cast<int>(items_.size()))
            index = static_cast<int>(items_.size());
        items_.insert(items_.begin() + index, control);
        // The manager and parent are set before PlaceChild, so the child already knows its
        // container when its widget is put in place.
        control->SetManager(GetManager(), this);
        PlaceChild(index, control);
        OnChildAdded(control);
        return true;
    });
}

void CContainerUI::PlaceChild(int index, CControlUI* control) {
    if (layout_) layout_->InsertControl(index, control);
}

void CContainerUI::UnplaceChild(CControlUI* control) {
    if (layout_) layout_->RemoveControl(control);
}

bool CContainerUI::Remove(CControlUI* control, bool doNotDestroy) {
    return OnUiThreadOnly([&] {
        // Steps run in a fixed order: the child leaves items_, then the layout, then the subclass
        // hook runs; only after that is it deleted or detached.
        auto it = std::find(items_.begin(), items_.end(), control);
        if (it == items_.end()) return false;
        items_.erase(it);
        UnplaceChild(control);
        OnChildRemoved(control);
        if (doNotDestroy) {
            // A detached child keeps no manager, so its notifications go nowhere until it is added
            // again.
            control->SetManager(nullptr, nullptr);
            // A factory-made widget is dropped and made again later; a given widget cannot be
            // remade, so it is hidden and unparented instead, which keeps it out of this
            // container's window.
            if (control->CanReleaseWidget()) {
                control->ReleaseWidget();
            } else if (QWidget* widget = control->GetRealizedWidget()) {
                widget->hide();
                widget->setParent(nullptr);
            }
        } else {
            delete control;
        }
        return true;
    });
}

bool CContainerUI::RemoveAt(int index, bool doNotDestroy) {
    // An index out of range gives a null control and therefore false.
    CControlUI* control = GetItemAt(index);
    return control && Remove(control, doNotDestroy);
}

void CContainerUI::RemoveAll() {
    OnUiThreadOnly([&] {
        while (!items_.empty()) Remove(items_.back());
    });
}

int CContainerUI::GetCount() const {
    return OnUiThreadOnly([&] { return static_cast<int>(items_.size()); });
}

CControlUI* CContainerUI::GetItemAt(int index) const {
    return OnUiThreadOnly([&]() -> CControlUI* {
        if (index < 0 || index >= static_cast<int>(items_.size())) return nullptr;
        return items_[static_cast<size_t>(index)];
    });
}

int CContainerUI::GetItemIndex(CControlUI* control) const {
    return OnUiThreadOnly([&] {
        auto it = std::find(items_.begin(), items_.end(), control);
        return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
    });
}

CControlUI* CContainerUI::FindSubControl(LPCTSTR name) {
    return OnUiThreadOnly([&] { return FindNamed(name); });
}

// Depth first and in child order, each child's subtree before the container itself: a container
// named "a" whose child is also named "a" returns the child.
CControlUI* CContainerUI::FindNamed(LPCTSTR name) {
    for (CControlUI* item : items_) {
        if (CControlUI* found = item->FindNamed(name)) return found;
    }
    return CControlUI::FindNamed(name);
}

void CContainerUI::SetInset(RECT inset) {
    OnUiThreadOnly([&] {
        // The inset is stored even without a layout so SetUpWidget can apply it later.
        inset_ = inset;
        if (layout_) layout_->setContentsMargins(inset.left, inset.top, inset.right, inset.bottom);
        OnLayoutSettingsChanged();
    });
}

void CContainerUI::SetChildPadding(int padding) {
    OnUiThreadOnly([&] {
        // A negative padding is clamped to 0.
        childPadding_ = std::max(padding, 0);
        if (layout_) layout_->SetChildPadding(childPadding_);
        OnLayoutSettingsChanged();
    });
}

void CContainerUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
    // A null value is read as empty text.
    const QString v = QString::fromWCharArray(value ? value : L"");
    if (NamesEqual(name, L"inset"))
        SetInset(ParseSkinRect(v));
    else if (NamesEqual(name, L"childpadding"))
        SetChildPadding(v.toInt());
    else if (NamesEqual(name, L"childalign") || NamesEqual(name, L"childvalign")) {
        // "childalign" and "childvalign" write the same field, so whichever is set last wins.
        OnUiThreadOnly([&] {
            crossAlignment_ = AlignmentOf(value);
            if (layout_) layout_->SetCrossAlignment(crossAlignment_);
            OnLayoutSettingsChanged();
        });
    } else {
        CControlUI::SetAttribute(name, value);
    }
}

void CContainerUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init) {
    CControlUI::SetManager(manager, parent, init);
    // Hands the manager down the whole subtree, each child getting this container as its parent.
    for (CControlUI* item : items_) item->SetManager(manager, this, init);
}

CVerticalLayoutUI::CVerticalLayoutUI()
    : CContainerUI(&NewSkinWidget<SkinBackground>, Direction::Vertical) {}

// Takes a given widget, so the direction stays Stack and no layout is made.
CVerticalLayoutUI::CVerticalLayoutUI(QWidget* widget) : CContainerUI(widget) {}

LPCTSTR CVerticalLayoutUI::GetClass() const {
    return L"VerticalLayoutUI";
}

void* CVerticalLayoutUI::GetInterface(LPCTSTR name) {
    if (NamesEqual(name, L"VerticalLayout")) return this;
    return CContainerUI::GetInterface(name);
}

CHorizontalLayoutUI::CHorizontalLayoutUI() : CHorizontalLayoutUI(&NewSkinWidget<SkinBackground>) {}

CHorizontalLayoutUI::CHorizontalLayoutUI(WidgetFactory factory)
    : CContainerUI(factory, Direction::Horizontal) {}

LPCTSTR CHorizontalLayoutUI::GetClass() const {
    return L"HorizontalLayoutUI";
}

void* CHorizontalLayoutUI::GetInterface(LPCTSTR name) {
    if (NamesEqual(name, L"HorizontalLayout")) return this;
    return CContainerUI::GetInterface(name);
}
