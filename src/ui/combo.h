// CComboUI: a drop-down list of texts. "itemselect" (wParam the new index, lParam the old one)
// whenever the selection changes, by the user or by SelectItem.
#pragma once

#include "ui/control.h"

class QComboBox;

class CComboUI : public CControlUI {
  public:
    CComboUI();
    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR name) override;

    // Appends an item; returns its index.
    int AddItem(LPCTSTR text);
    void RemoveAll();
    int GetCount() const;
    CDuiString GetItemText(int index) const;
    int GetCurSel() const;
    // Selects without taking the keyboard focus unless asked to; false for a bad index.
    bool SelectItem(int index, bool takeFocus = false, bool triggerEvent = true);
    // The selected item's text.
    CDuiString GetText() const override;
    void SetAttribute(LPCTSTR name, LPCTSTR value) override;

  private:
    QComboBox* combo_;
    int current_ = -1;
    int pendingSelection_ = -1;  // "cursel" of the layout, before its items exist
    bool quiet_ = false;
};
