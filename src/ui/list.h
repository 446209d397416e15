// CListUI: a scrolling column of rows. Pressing a row sends "itemclick" from the row, then
// selects it, which sends "itemselect" from the list (wParam the new index, lParam the old).
//
// A list may hold many thousands of rows: only the rows on screen, and half a screen either side,
// have widgets. A row of fixed height whose controls keep their own state gives its widgets up
// when it scrolls away and makes them again when it comes back.
#pragma once

#include <QPointer>
#include <vector>

#include "ui/containers.h"
#include "ui/skin_widgets.h"

class QScrollArea;
class CListUI;
class ListBody;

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

  protected:
    void SetUpWidget(QWidget* widget) override;

  private:
    friend class CListUI;
    void ShowSelected(bool selected);
    bool shownSelected_ = false;
};

class CListUI : public CVerticalLayoutUI {
  public:
    CListUI();
    ~CListUI() override;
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
    void OnChildLayoutChanged(CControlUI* child) override;

  private:
    friend class ListBody;
    explicit CListUI(QScrollArea* area);
    // The rows' places are out of date: they are worked out again before the next paint.
    void RowsChanged();
    // Works out where each row goes and how tall the rows are together.
    void UpdateOffsets();
    // Rows near the view get their widgets, in place; rows away from it give theirs up.
    void Arrange();
    void PlaceRowsNearView();
    // Scrolls to the row EnsureVisible asked for, once the scroll area can.
    void ScrollToTarget();
    int RowHeight(CControlUI* row) const;
    // Whether the row can do without its widgets while away from the view.
    static bool CanDropWidgets(const CControlUI* row);

    QScrollArea* area_;
    QPointer<ListBody> body_;
    // For each row: where it starts in the body and how tall it is (0 when hidden).
    std::vector<int> tops_;
    std::vector<int> heights_;
    bool offsetsStale_ = true;
    bool arranging_ = false;
    bool arrangeAgain_ = false;
    // The rows whose widgets are in the body now.
    std::vector<CControlUI*> placed_;
    CControlUI* selected_ = nullptr;
    CControlUI* scrollTarget_ = nullptr;
};
