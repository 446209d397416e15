/*
 * Builds the tray menu from its skin file and turns clicks on its items into messages posted to
 * the owner window. Open makes the object with new, creates its pop-up window, places it inside
 * the monitor's work area with PlaceMenu and gives it the focus. Losing the focus or selecting an
 * item closes it, and OnFinalMessage then deletes the object. Notify looks up each clicked
 * control's name in kMenuItems.
 */
#include "workspace/main_task_menu.h"

#include "workspace/main_wnd_messages.h"
#include "workspace/menu_placement.h"

namespace {

// Maps a control name from the skin to the message the owner receives.
struct MenuItem {
    LPCTSTR name;
    UINT message;
};

// Compared in this order; the first match posts.
const MenuItem kMenuItems[] = {
    {L"main_menu_item_quit", WM_MENU_QUIT},         {L"main_menu_item_home", WM_MENU_HOME},
    {L"main_menu_item_feedback", WM_MENU_FEEDBACK}, {L"main_menu_item_help", WM_MENU_HELP},
    {L"main_menu_item_upgrade", WM_CHECK_UPGRADE},
};

}  // namespace

CMainTaskMenu::CMainTaskMenu(LPCTSTR skinFile) : skinFile_(skinFile) {}

LPCTSTR CMainTaskMenu::GetWindowClassName() const {
    return L"CDuiMenu ";
}

CDuiString CMainTaskMenu::GetSkinFile() {
    try {
        return skinFile_;
    } catch (...) {
        throw "CMainTaskMenu::GetSkinFile";
    }
}

void CMainTaskMenu::OnFinalMessage(HWND hwnd) {
    try {
        WindowImplBase::OnFinalMessage(hwnd);
        // The object deletes itself after the base has handled the final message, since Open made
        // it with new; nothing may use it afterwards.
        delete this;
    } catch (...) {
        throw "CMainTaskMenu::OnFinalMessage";
    }
}

LRESULT CMainTaskMenu::OnKillFocus(UINT, WPARAM, LPARAM, BOOL& handled) {
    // Losing the focus, to a click elsewhere say, closes the menu; handled stays FALSE so the base
    // sees the message too.
    Close(1);
    handled = FALSE;
    return 0;
}

void CMainTaskMenu::Notify(TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_ITEMSELECT) {
        Close(1);
    } else if (msg.sType == DUI_MSGTYPE_ITEMCLICK && msg.pSender) {
        const CDuiString name = msg.pSender->GetName();
        for (const MenuItem& item : kMenuItems) {
            if (name == item.name) {
                // Posted rather than sent, so the owner handles it after this notification has
                // returned; wParam and lParam pass through unchanged.
                PostMessageW(owner_, item.message, msg.wParam, msg.lParam);
                break;
            }
        }
    }
    WindowImplBase::Notify(msg);
}

HWND CMainTaskMenu::Open(HWND owner, POINT point) {
    auto* menu = new CMainTaskMenu(L"MainTaskMenu.xml");
    menu->owner_ = owner;
    menu->point_ = point;
    HWND hwnd =
        menu->Create(owner, L"MenuWnd", WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                     WS_EX_TOOLWINDOW);
    if (!hwnd) {
        delete menu;  // never had a window, so nothing else will
        return nullptr;
    }
    RECT frame;
    GetWindowRect(hwnd, &frame);
    // The size is read after creation, so PlaceMenu can keep the whole menu inside rcWork.
    const SIZE size{frame.right - frame.left, frame.bottom - frame.top};
    MONITORINFO monitor;
    GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const POINT place = PlaceMenu(point, size, monitor.rcWork);
    // Made the foreground window before it is moved and raised, so it holds the focus that
    // OnKillFocus watches.
    SetForegroundWindow(hwnd);
    SetWindowPos(hwnd, nullptr, place.x, place.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    ::ShowWindow(hwnd, SW_SHOW);
    SetFocus(hwnd);
    return hwnd;
}
