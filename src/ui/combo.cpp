/*
 * Wraps a QComboBox as a skin control whose widget is made at once in the constructor. The
 * widget's currentIndexChanged signal records the new index in current_ and sends "itemselect"
 * unless quiet_ is set or the index is -1. Methods that add, clear or select items set quiet_
 * around the Qt call to decide whether that notification goes out. A "cursel" attribute naming an
 * item that does not exist yet is kept in pendingSelection_, and AddItem applies it when that
 * index is appended.
 */
#include "ui/combo.h"

#include <QComboBox>

#include "platform/ui_thread.h"
#include "ui/notify.h"
#include "ui/skin_widgets.h"

CComboUI::CComboUI()
    : CControlUI(MakeWidget<QComboBox>()), combo_(static_cast<QComboBox*>(GetWidget())) {
    combo_->setCursor(Qt::PointingHandCursor);
    combo_->setFocusPolicy(Qt::TabFocus);
    // old comes from current_ and not from the widget, because by the time the signal fires the
    // widget already reports the new index; moving from item 0 to item 2 sends wParam 2 and lParam
    // 0.
    QObject::connect(combo_, &QComboBox::currentIndexChanged, combo_, [this](int index) {
        int old = current_;
        current_ = index;
        // Index -1 means the combo has been emptied: current_ follows it, but nothing is reported.
        if (!quiet_ && index >= 0) {
            SendNotify(DUI_MSGTYPE_ITEMSELECT, static_cast<WPARAM>(index),
                       static_cast<LPARAM>(old));
        }
    });
}

LPCTSTR CComboUI::GetClass() const {
    return L"ComboUI";
}

void* CComboUI::GetInterface(LPCTSTR name) {
    return NamesEqual(name, L"Combo") ? this : CControlUI::GetInterface(name);
}

int CComboUI::AddItem(LPCTSTR text) {
    return OnUiThreadOnly([&] {
        // The first item becomes the selection silently, as a freshly built combo shows it.
        quiet_ = true;
        combo_->addItem(QString::fromWCharArray(text ? text : L""));
        // The layout may give "cursel" before its items exist: with cursel="3", SelectItem(3)
        // fails, so 3 is kept, and the fourth AddItem (index 3) selects it quietly.
        if (pendingSelection_ == combo_->count() - 1) combo_->setCurrentIndex(pendingSelection_);
        quiet_ = false;
        return combo_->count() - 1;
    });
}

void CComboUI::RemoveAll() {
    OnUiThreadOnly([&] {
        // Clearing moves the selection, and quiet_ keeps that move from being reported.
        quiet_ = true;
        combo_->clear();
        quiet_ = false;
    });
}

int CComboUI::GetCount() const {
    return OnUiThreadOnly([&] { return combo_->count(); });
}

CDuiString CComboUI::GetItemText(int index) const {
    return OnUiThreadOnly([&] { return CDuiString(combo_->itemText(index).toStdWString()); });
}

int CComboUI::GetCurSel() const {
    return OnUiThreadOnly([&] { return combo_->currentIndex(); });
}

bool CComboUI::SelectItem(int index, bool takeFocus, bool triggerEvent) {
    return OnUiThreadOnly([&] {
        if (index < 0 || index >= combo_->count()) return false;
        // With triggerEvent false the handler still updates current_ but sends nothing; selecting
        // the item already current emits no signal at all.
        quiet_ = !triggerEvent;
        combo_->setCurrentIndex(index);
        quiet_ = false;
        if (takeFocus) combo_->setFocus(Qt::OtherFocusReason);
        return true;
    });
}

CDuiString CComboUI::GetText() const {
    return OnUiThreadOnly([&] { return CDuiString(combo_->currentText().toStdWString()); });
}

void CComboUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
    if (NamesEqual(name, L"text")) return;  // a combo shows its selected item
    if (NamesEqual(name, L"cursel")) {
        // toInt gives 0 for text that is not a number, so a malformed "cursel" selects the first
        // item.
        int index = QString::fromWCharArray(value ? value : L"").toInt();
        // Selection from the layout is always silent; a failed index is kept for AddItem.
        if (!SelectItem(index, false, false)) pendingSelection_ = index;
        return;
    }
    CControlUI::SetAttribute(name, value);
}
