/*
 * A one-button notice dialog on PromptBox.xml, built like MessageBoxDialog. OnCreate frames the
 * window once the layout has loaded, InitWindow puts the message in the text control, and a click
 * on the confirm control closes with 1. The object deletes itself in OnFinalMessage, so it must be
 * made with new and left alone once its window is gone.
 */
#include "dialogs/prompt_box_dialog.h"

#include "dialogs/dialog_frame.h"

PromptBoxDialog::PromptBoxDialog(CWindowWnd* owner, const CDuiString& message)
    : owner_(owner), message_(message) {}

LPCTSTR PromptBoxDialog::GetWindowClassName() const {
    return _T("PromptBoxDialog");
}

void PromptBoxDialog::OnFinalMessage(HWND hwnd) {
    try {
        WindowImplBase::OnFinalMessage(hwnd);
        // The delete comes after the base cleanup, so that cleanup still runs on a live object.
        delete this;
    } catch (...) {
        throw "PromptBoxDialog::OnFinalMessage";
    }
}

void PromptBoxDialog::InitWindow() {
    try {
        msgText_ = m_PaintManager.FindControl(_T("msgText"));
        msgConfirm_ = m_PaintManager.FindControl(_T("msgConfirm"));
        // A layout without the text shows no text rather than taking the program down.
        if (msgText_) msgText_->SetText(message_);
    } catch (...) {
        throw "PromptBoxDialog::Init";
    }
}

CDuiString PromptBoxDialog::GetSkinFile() {
    try {
        return _T("PromptBox.xml");
    } catch (...) {
        throw "PromptBoxDialog::GetSkinFile";
    }
}

LRESULT PromptBoxDialog::OnNcActivate(UINT, WPARAM, LPARAM, BOOL&) {
    return 0;
}

LRESULT PromptBoxDialog::OnCreate(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled) {
    // Without its layout the dialog is not made at all.
    if (WindowImplBase::OnCreate(message, wParam, lParam, handled) == -1) return -1;
    FrameMessageDialog(GetHWND(), shadow_);
    return 0;
}

LRESULT PromptBoxDialog::HandleCustomMessage(UINT, WPARAM, LPARAM, BOOL& handled) {
    handled = FALSE;
    return 0;
}

void PromptBoxDialog::Notify(TNotifyUI& msg) {
    if (msg.sType == _T("click")) {
        // No cancel control is looked up, so only confirm ends the dialog from a click.
        if (msg.pSender == msgConfirm_) Close(1);
    }
    WindowImplBase::Notify(msg);
}
