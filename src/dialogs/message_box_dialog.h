// MessageBoxDialog: a modal question with "msgConfirm" (result 1) and "msgCancel" (result 0).
// Made with new, created as a pop-up of the asking window, centred and run with ShowModal; it
// deletes itself when its window is gone.
#pragma once

#include "dialogs/wnd_shadow.h"
#include "ui/ui.h"

class MessageBoxDialog : public WindowImplBase {
  public:
    MessageBoxDialog(CWindowWnd* owner, const CDuiString& message);

    LPCTSTR GetWindowClassName() const override;
    void OnFinalMessage(HWND hwnd) override;
    ~MessageBoxDialog() override = default;
    void InitWindow() override;
    CDuiString GetSkinFile() override;
    LRESULT OnNcActivate(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled) override;
    LRESULT OnCreate(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled) override;
    LRESULT HandleCustomMessage(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled) override;
    void Notify(TNotifyUI& msg) override;

  private:
    CWindowWnd* owner_;  // the asking window; kept, not drawn on
    CWndShadow shadow_;
    CDuiString message_;
    CControlUI* msgText_ = nullptr;
    CControlUI* msgCancel_ = nullptr;
    CControlUI* msgConfirm_ = nullptr;
};
