// FeedbackDialog: sends a message and the user's contact details to the service; only a logged-in
// user may. It also opens the help page about contacting us. Opened modally from the main
// window's "feedback" and the main menu's feedback item.
//
// The request runs on a worker while the dialog, hidden, waits without taking input. UI thread
// only; the dialog deletes itself when its window is gone.
#pragma once

#include "ui/ui.h"

class FeedbackDialog : public WindowImplBase {
  public:
    static constexpr UINT_PTR kFocusTimer = 1008;
    static constexpr UINT kFocusDelayMs = 100;

    // `owner` is the main window.
    explicit FeedbackDialog(CWindowWnd* owner);

    LPCTSTR GetWindowClassName() const override;
    void OnFinalMessage(HWND hwnd) override;
    void InitWindow() override;
    CDuiString GetSkinFile() override;
    LRESULT OnClose(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled) override;
    LRESULT HandleCustomMessage(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled) override;
    void Notify(TNotifyUI& msg) override;

  private:
    void Send();
    void OpenContactPage();

    CWindowWnd* owner_;
    CControlUI* content_ = nullptr;
    CControlUI* contact_ = nullptr;
    CControlUI* errorTips_ = nullptr;
    CControlUI* sendButton_ = nullptr;
    bool busy_ = false;
};
