// CListUI: a scrolling column of rows. Pressing a row sends "itemclick" from the row, then
// selects it, which sends "itemselect" from the list (wParam the new index, lParam the old).
#pragma once

#include <vector>

#include "ui/containers.h"
#include "ui/skin_widgets.h"

class QScrollArea;
class QWidget;
class CListUI;

// A row of a list: a horizontal container of controls.
class CListContainerElementUI : public CHorizontalLayoutUI, public RowOwner {
public:
    CListContainerElementUI();
    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR name) override;
    // The list that holds the row, or nullptr.
    CListUI* GetOwner() const;
    int GetIndex() const;
    bool IsSelected() const;
    void RowPressed() override;

private:
    friend class CListUI;
    void ShowSelected(bool selected);
};

class CListUI : public CVerticalLayoutUI {
public:
    CListUI();
    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR name) override;

    int GetCurSel() const;
    bool SelectItem(int index, bool takeFocus = false, bool triggerEvent = true);
    // Scrolls so that the row is in view.
    void EnsureVisible(int index);

protected:
    void OnChildRemoved(CControlUI* control) override;
    void PlaceChild(int index, CControlUI* control) override;
    void UnplaceChild(CControlUI* control) override;
    void OnLayoutSettingsChanged() override;

private:
    CListUI(QScrollArea* area, QWidget* body);
    // Rows sit in pages of about kRowsPerPage stacked in the body: Qt repaints a widget's newly
    // shown children in time quadratic in their number, so no widget may hold thousands.
    static constexpr int kRowsPerPage = 64;
    struct Page {
        QWidget* widget;
        SkinBoxLayout* layout;
    };
    Page AppendPage();
    QScrollArea* area_;
    QWidget* body_;
    std::vector<Page> pages_;
    CControlUI* selected_ = nullptr;
};
