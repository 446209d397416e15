// CMainTaskMenu: the main menu, opened by a right click on the tray icon. Its items post the main
// window's menu messages; it closes when an item is chosen or when it loses the focus, and
// deletes itself once its window is gone. A new one is made for every right click.
//
// Threads: the UI thread.
#pragma once

#include "ui/ui.h"

class CMainTaskMenu : public WindowImplBase {
  public:
    explicit CMainTaskMenu(LPCTSTR skinFile);

    // Makes a menu owned by `owner` and shows it at `point` (screen coordinates), kept inside
    // the work area of its monitor. Returns the menu's window.
    static HWND Open(HWND owner, POINT point);

  protected:
    LPCTSTR GetWindowClassName() const override;
    void OnFinalMessage(HWND hwnd) override;
    CDuiString GetSkinFile() override;
    LRESULT OnKillFocus(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled) override;
    void Notify(TNotifyUI& msg) override;

  private:
    CDuiString skinFile_;
    HWND owner_ = nullptr;
    POINT point_;
};
