/*
 * Switches the main window's account controls by name. Every entry point does nothing when the
 * window is null or no longer exists.
 */
#include "account/account_view.h"

#include "common/text_convert.h"

namespace {

// A name the window does not have is skipped, so a layout without one of these controls does not
// fail.
void SetShown(HWND window, LPCTSTR name, bool shown) {
    if (CControlUI* control = FindControlInWindow(window, name)) control->SetVisible(shown);
}

}  // namespace

void ShowLoggedIn(CWindowWnd* mainWindow, const std::string& account) {
    if (mainWindow == nullptr || !IsWindow(mainWindow->GetHWND())) return;
    const HWND window = mainWindow->GetHWND();
    if (CControlUI* username = FindControlInWindow(window, L"username")) {
        username->SetText(AnsiToWide(account).c_str());
        username->SetVisible(true);
    }
    SetShown(window, L"login", false);
    SetShown(window, L"separator", false);
    SetShown(window, L"register", false);
}

void ShowLoggedOut(CWindowWnd* mainWindow) {
    if (mainWindow == nullptr || !IsWindow(mainWindow->GetHWND())) return;
    const HWND window = mainWindow->GetHWND();
    SetShown(window, L"login", true);
    SetShown(window, L"username", false);
    SetShown(window, L"separator", true);
    SetShown(window, L"register", true);
}
