// LoginDialog: logs in with a mobile-phone number and a password. On success it fills UserInfo,
// stores the credentials for the next start and switches the main window to its logged-in view.
// It is also the way into registration and password reset.
//
// Opened modally by the main window's "login" and after a successful password reset. The
// request runs on a worker while the dialog waits without taking input. UI thread only; the
// dialog deletes itself when its window is gone.
#pragma once

#include "ui/ui.h"

class LoginDialog : public WindowImplBase {
  public:
    // `owner` is the main window, handed on to the registration and reset dialogs.
    explicit LoginDialog(CWindowWnd* owner);

    LPCTSTR GetWindowClassName() const override;
    void OnFinalMessage(HWND hwnd) override;
    void InitWindow() override;
    CDuiString GetSkinFile() override;
    LRESULT OnClose(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled) override;
    LRESULT HandleCustomMessage(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled) override;
    void Notify(TNotifyUI& msg) override;

  private:
    void LogIn();
    // Hides this dialog, runs the registration or reset dialog over it, then closes.
    void OpenFollowingDialog(WindowImplBase* dialog);
    void ShowError(LPCTSTR text);

    CWindowWnd* owner_;
    bool busy_ = false;
};
