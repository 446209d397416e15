/*
 * Builds a skin window on WM_CREATE: it strips the caption, loads the layout into the paint
 * manager, registers for its notifications, names the window and sizes it to fit its screen, then
 * calls InitWindow. HandleMessage gives six messages to the On... operations, then anything they
 * leave unhandled to HandleCustomMessage, and lastly to CWindowWnd's default handling. Notify
 * turns clicks on the four caption button names into closing, minimising, maximising and
 * restoring, and OnSize keeps the rounded window region and the maximise and restore buttons in
 * step with the window's state.
 */
#include "ui/window_impl_base.h"

#include <QWidget>
#include <cstdio>

#include "platform/window_widget.h"
#include "ui/control.h"
#include "ui/window_fit.h"

// Runs after WM_NCDESTROY, so the paint manager stops calling Notify on a window that is gone.
void WindowImplBase::OnFinalMessage(HWND) {
    m_PaintManager.RemoveNotifier(this);
}

void WindowImplBase::Notify(TNotifyUI& msg) {
    // Only clicks are handled, and only when they have a sender whose name can be read.
    if (msg.sType != DUI_MSGTYPE_CLICK || !msg.pSender) return;
    const CDuiString name = msg.pSender->GetName();
    // Closing by the corner button is no answer to a question: result 0.
    if (name.CompareNoCase(L"closebtn") == 0)
        Close(0);
    else if (name.CompareNoCase(L"minbtn") == 0)
        ::ShowWindow(hwnd_, SW_MINIMIZE);
    else if (name.CompareNoCase(L"maxbtn") == 0)
        ::ShowWindow(hwnd_, SW_MAXIMIZE);
    else if (name.CompareNoCase(L"restorebtn") == 0)
        ::ShowWindow(hwnd_, SW_RESTORE);
}

CControlUI* WindowImplBase::CreateControl(LPCTSTR) {
    return nullptr;
}

LRESULT WindowImplBase::OnCreate(UINT, WPARAM, LPARAM, BOOL&) {
    LONG style = GetWindowLongW(hwnd_, GWL_STYLE);
    style &= ~static_cast<LONG>(WS_CAPTION);
    // The clip styles are added at the same time as the caption is removed.
    SetWindowLongW(hwnd_, GWL_STYLE, style | static_cast<LONG>(WS_CLIPSIBLINGS | WS_CLIPCHILDREN));

    m_PaintManager.Init(hwnd_);
    CDialogBuilder builder;
    const CDuiString skin = GetSkinFile();
    CControlUI* root = builder.Create(skin, nullptr, this, &m_PaintManager);
    // A layout that was built but could not be attached is deleted here. Returning -1 from
    // WM_CREATE makes CreateWindowExW fail.
    if (!root || !m_PaintManager.AttachDialog(root)) {
        delete root;
        std::fprintf(stderr, "skin: the window %ls has no layout %ls\n", GetWindowClassName(),
                     skin.GetData());
        return -1;
    }
    // The window is registered as a notifier only once the layout has been attached.
    m_PaintManager.AddNotifier(this);
    // Called after the layout is built, so a "title" set by the layout counts as a name.
    GiveTitle();
    SIZE size = m_PaintManager.GetInitSize();
    // A layout with no usable initial size keeps the size the window was created with.
    if (size.cx <= 0 || size.cy <= 0) {
        RECT current;
        GetWindowRect(hwnd_, &current);
        size = SIZE{current.right - current.left, current.bottom - current.top};
    }
    // No larger than the screen it opens on (at a large scale factor the layout's size may not
    // fit), down to the layout's minimum.
    MONITORINFO monitor;
    // If the monitor cannot be queried, the size is used without being fitted to a screen.
    if (GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST), &monitor)) {
        const RECT& work = monitor.rcWork;
        size = FitWindowSize(size, m_PaintManager.GetMinInfo(),
                             SIZE{work.right - work.left, work.bottom - work.top});
    }
    // A size that is still not positive leaves the window as it is.
    if (size.cx > 0 && size.cy > 0) {
        SetWindowPos(hwnd_, nullptr, 0, 0, size.cx, size.cy,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // InitWindow sees the layout already attached and the window already at its final size.
    InitWindow();
    return 0;
}

void WindowImplBase::GiveTitle() {
    QWidget* window = WindowWidget(hwnd_);
    if (!window || !window->windowTitle().isEmpty()) return;
    // Neither its creator nor its layout named it: it goes by its owner's name.
    for (HWND owner = GetParent(hwnd_); owner; owner = GetParent(owner)) {
        QWidget* ownerWindow = WindowWidget(owner);
        if (ownerWindow && !ownerWindow->windowTitle().isEmpty()) {
            window->setWindowTitle(ownerWindow->windowTitle());
            return;
        }
    }
}

LRESULT WindowImplBase::OnClose(UINT, WPARAM, LPARAM, BOOL& handled) {
    // The base passes these messages on to the default handling.
    handled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled) {
    handled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnNcActivate(UINT, WPARAM, LPARAM, BOOL& handled) {
    handled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnKillFocus(UINT, WPARAM, LPARAM, BOOL& handled) {
    handled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnSize(UINT, WPARAM wParam, LPARAM lParam, BOOL& handled) {
    handled = FALSE;
    SIZE corner = m_PaintManager.GetRoundCorner();
    // A minimised window keeps its region. A maximised one loses it so the whole screen is
    // covered. Otherwise the region is cut again to the new client size, width in LOWORD and
    // height in HIWORD.
    if (wParam != SIZE_MINIMIZED && corner.cx > 0 && corner.cy > 0) {
        if (wParam == SIZE_MAXIMIZED) {
            SetWindowRgn(hwnd_, nullptr, TRUE);
        } else {
            SetWindowRgn(
                hwnd_,
                CreateRoundRectRgn(0, 0, LOWORD(lParam), HIWORD(lParam), corner.cx, corner.cy),
                TRUE);
        }
    }
    // The layout shows whichever of its maximise and restore buttons applies.
    CControlUI* maxButton = m_PaintManager.FindControl(L"maxbtn");
    CControlUI* restoreButton = m_PaintManager.FindControl(L"restorebtn");
    // The buttons are toggled only when the layout has both, and never on minimising, so restoring
    // shows the state from before.
    if (maxButton && restoreButton && wParam != SIZE_MINIMIZED) {
        maxButton->SetVisible(wParam != SIZE_MAXIMIZED);
        restoreButton->SetVisible(wParam == SIZE_MAXIMIZED);
    }
    return 0;
}

LRESULT WindowImplBase::HandleCustomMessage(UINT, WPARAM, LPARAM, BOOL& handled) {
    handled = FALSE;
    return 0;
}

LRESULT WindowImplBase::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    // Starts as TRUE, so a handler has to opt out for the message to go further.
    BOOL handled = TRUE;
    switch (message) {
        case WM_CREATE:
            result = OnCreate(message, wParam, lParam, handled);
            break;
        case WM_CLOSE:
            result = OnClose(message, wParam, lParam, handled);
            break;
        case WM_DESTROY:
            result = OnDestroy(message, wParam, lParam, handled);
            break;
        case WM_NCACTIVATE:
            result = OnNcActivate(message, wParam, lParam, handled);
            break;
        case WM_KILLFOCUS:
            result = OnKillFocus(message, wParam, lParam, handled);
            break;
        case WM_SIZE:
            result = OnSize(message, wParam, lParam, handled);
            break;
        default:
            handled = FALSE;
            break;
    }
    if (handled) return result;
    // Reset so HandleCustomMessage always starts from FALSE, whatever the handler above left.
    handled = FALSE;
    result = HandleCustomMessage(message, wParam, lParam, handled);
    if (handled) return result;
    // Whatever no override handled gets the default window procedure.
    return CWindowWnd::HandleMessage(message, wParam, lParam);
}
