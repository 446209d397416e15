/*
 * A two-button question dialog on MessageBox.xml. OnCreate loads the layout through the base class
 * and then frames the window. InitWindow finds the text and both buttons and shows the message.
 * Notify closes with 1 for confirm and 0 for cancel. OnFinalMessage deletes the object, so it must
 * be made with new and never touched after its window ends.
 */
#include "dialogs/message_box_dialog.h"

#include "dialogs/dialog_frame.h"

MessageBoxDialog::MessageBoxDialog(CWindowWnd* owner, const CDuiString& message)
    : owner_(owner), message_(message) {}

LPCTSTR MessageBoxDialog::GetWindowClassName() const {
    return _T("MessageBoxDialog");
}

void MessageBoxDialog::OnFinalMessage(HWND hwnd) {
    try {
        WindowImplBase::OnFinalMessage(hwnd);
        // This is the last statement that touches the object; the base cleanup runs first, while
        // the members still exist.
        delete this;
    } catch (...) {
        throw "MessageBoxDialog::OnFinalMessage";
    }
}

void MessageBoxDialog::InitWindow() {
    try {
        msgText_ = m_PaintManager.FindControl(_T("msgText"));
        msgCancel_ = m_PaintManager.FindControl(_T("msgCancel"));
        msgConfirm_ = m_PaintManager.FindControl(_T("msgConfirm"));
        // A layout without the text shows no text rather than taking the program down.
        if (msgText_) msgText_->SetText(message_);
    } catch (...) {
        throw "MessageBoxDialog::Init";
    }
}

CDuiString MessageBoxDialog::GetSkinFile() {
    try {
        return _T("MessageBox.xml");
    } catch (...) {
        throw "MessageBoxDialog::GetSkinFile";
    }
}

LRESULT MessageBoxDialog::OnNcActivate(UINT, WPARAM, LPARAM, BOOL&) {
    return 0;
}

LRESULT MessageBoxDialog::OnCreate(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled) {
    // Without its layout the dialog is not made at all.
    if (WindowImplBase::OnCreate(message, wParam, lParam, handled) == -1) return -1;
    FrameMessageDialog(GetHWND(), shadow_);
    return 0;
}

// Passes every message on to the base class's own handling.
LRESULT MessageBoxDialog::HandleCustomMessage(UINT, WPARAM, LPARAM, BOOL& handled) {
    handled = FALSE;
    return 0;
}

void MessageBoxDialog::Notify(TNotifyUI& msg) {
    if (msg.sType == _T("click")) {
        if (msg.pSender == msgConfirm_)
            Close(1);
        else if (msg.pSender == msgCancel_)
            Close(0);
    }
    // This is reached after Close as well, so the base class still sees every notification.
    WindowImplBase::Notify(msg);
}
