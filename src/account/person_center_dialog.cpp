/*
 * Shows the account panel. Open creates it as a dialog owned by the main window, places it below
 * the "username" control and shows it, and InitWindow fills "account" with the logged-in phone
 * number. The panel closes itself when it loses activation or after "logout", and closing_ keeps
 * those two paths from both calling Close.
 */
#include "account/person_center_dialog.h"

#include "account/account_view.h"
#include "account/credential_store.h"
#include "account/user_info.h"
#include "common/text_convert.h"

PersonCenterDialog::PersonCenterDialog(CWindowWnd* owner) : owner_(owner) {}

LPCTSTR PersonCenterDialog::GetWindowClassName() const {
    return L"个人中心";
}

void PersonCenterDialog::OnFinalMessage(HWND hwnd) {
    try {
        WindowImplBase::OnFinalMessage(hwnd);
        delete this;
    } catch (...) {
        throw "PersonCenterDialog::OnFinalMessage";
    }
}

void PersonCenterDialog::InitWindow() {
    try {
        if (CControlUI* account = m_PaintManager.FindControl(L"account")) {
            account->SetText(AnsiToWide(UserInfo::Instance().mobilephone).c_str());
        }
    } catch (...) {
        throw "PersonCenterDialog::Init";
    }
}

CDuiString PersonCenterDialog::GetSkinFile() {
    try {
        return L"PersonCenter.xml";
    } catch (...) {
        throw "PersonCenterDialog::GetSkinFile";
    }
}

LRESULT PersonCenterDialog::OnNcActivate(UINT, WPARAM wParam, LPARAM, BOOL& handled) {
    handled = FALSE;
    // Clicking anywhere else takes the activation away: the panel goes.
    if (wParam != 1 && !closing_) {
        closing_ = true;
        Close(1);
    }
    return 0;
}

void PersonCenterDialog::Notify(TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender && msg.pSender->GetName() == L"logout") {
        LogOut();
        return;
    }
    WindowImplBase::Notify(msg);
}

void PersonCenterDialog::LogOut() {
    // Emptying mobilephone is what marks the user as logged out; counting the action then makes a
    // running automatic login give up.
    CredentialStore::Remove();
    UserInfo::Instance().mobilephone.clear();
    CountAccountAction();
    ::ShowWindow(hwnd_, SW_HIDE);
    ShowLoggedOut(owner_);
    closing_ = true;
    Close(1);
}

void PersonCenterDialog::Open(CWindowWnd* mainWindow, CControlUI* username) {
    if (!mainWindow || !username) return;
    RECT main{};
    GetWindowRect(mainWindow->GetHWND(), &main);
    const RECT control = username->GetPos();
    const int width = control.right - control.left;
    auto* panel = new PersonCenterDialog(mainWindow);
    if (!panel->Create(mainWindow->GetHWND(), nullptr, UI_WNDSTYLE_DIALOG, UI_WNDSTYLE_EX_DIALOG,
                       CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT)) {
        // Without a window OnFinalMessage never runs, so the panel must be deleted here.
        delete panel;
        return;
    }
    // Take a main window at left 100 and a control spanning 700 to 800. The width is 100, so x =
    // 100 + 700 - 50 = 750, and y lies 6 pixels below the control's bottom, measured from the main
    // window's top.
    SetWindowPos(panel->GetHWND(), nullptr, main.left + control.left - width / 2,
                 main.top + control.bottom + 6, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    panel->ShowWindow(true);
}
