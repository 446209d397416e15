// PromptBoxDialog: a modal message with one "msgConfirm" button (result 1). Made with new,
// created as a pop-up of the asking window (or of none), centred and run with ShowModal; it
// deletes itself when its window is gone.
#pragma once

#include "dialogs/wnd_shadow.h"
#include "ui/ui.h"

class PromptBoxDialog : public WindowImplBase {
  public:
    PromptBoxDialog(CWindowWnd* owner, const CDuiString& message);

    LPCTSTR GetWindowClassName() const override;
    void OnFinalMessage(HWND hwnd) override;
    ~PromptBoxDialog() override = default;
    void InitWindow() override;
    CDuiString GetSkinFile() override;
    LRESULT OnNcActivate(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled) override;
    LRESULT OnCreate(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled) override;
    LRESULT HandleCustomMessage(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled) override;
    void Notify(TNotifyUI& msg) override;

  private:
    CWndShadow shadow_;
    CWindowWnd* owner_;  // the asking window; kept, not drawn on
    CDuiString message_;
    CControlUI* msgText_ = nullptr;
    CControlUI* msgConfirm_ = nullptr;
};
