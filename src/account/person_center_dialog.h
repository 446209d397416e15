// PersonCenterDialog: the account panel below the main window's "username": the logged-in phone
// number and a logout button. Shown without a modal loop; it closes itself when it loses
// activation (the user clicks elsewhere) and after logout. UI thread only; it deletes itself when
// its window is gone.
#pragma once

#include "ui/ui.h"

class PersonCenterDialog : public WindowImplBase {
  public:
    explicit PersonCenterDialog(CWindowWnd* owner);

    LPCTSTR GetWindowClassName() const override;
    void OnFinalMessage(HWND hwnd) override;
    void InitWindow() override;
    CDuiString GetSkinFile() override;
    LRESULT OnNcActivate(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled) override;
    void Notify(TNotifyUI& msg) override;

    // Opens the panel below `username`, a control of `mainWindow`.
    static void Open(CWindowWnd* mainWindow, CControlUI* username);

  private:
    void LogOut();

    CWindowWnd* owner_;
    bool closing_ = false;
};
