/*
 * Wraps a window: registers its class, creates it with this object as the creation parameter, and
 * routes every message through the static WindowProc to the object's HandleMessage. WindowProc
 * finds the object through GWLP_USERDATA, which is set on WM_CREATE and cleared on WM_NCDESTROY
 * before OnFinalMessage runs. Messages before creation or after destruction therefore go to
 * DefWindowProcW. ShowModal points modalResult_ at a local variable that WindowProc fills from the
 * wParam of WM_CLOSE, which is how Close hands its result to the caller waiting in the modal loop.
 */
#include "ui/window_wnd.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <algorithm>

#include "platform/modal_loop.h"
#include "platform/ui_thread.h"
#include "platform/window_widget.h"
#include "ui/paint_manager.h"

namespace {

// The icon at the sizes task bars and window lists draw. Window managers read every size the
// window offers from one property; a single 256-pixel picture (256 KiB) is more than the X
// connection carries in one request, and the window would show no icon at all.
QIcon WindowIconFrom(const QImage& image) {
    QIcon icon;
    // A null image gives an empty icon, which SetIcon checks for before using it.
    if (image.isNull()) return icon;
    for (int side : {16, 24, 32, 48, 64, 128}) {
        // Each size keeps the picture's aspect ratio, so a picture that is not square gets a
        // shorter side below the requested size.
        icon.addPixmap(QPixmap::fromImage(
            image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
    return icon;
}

}  // namespace

bool CWindowWnd::RegisterWindowClass() {
    WNDCLASSEXW wc;
    wc.style = GetClassStyle();
    wc.lpfnWndProc = &CWindowWnd::WindowProc;
    wc.hInstance = CPaintManagerUI::GetInstance();
    wc.lpszClassName = GetWindowClassName();
    return RegisterClassExW(&wc) != 0;
}

HWND CWindowWnd::Create(HWND parent, LPCTSTR name, DWORD style, DWORD exStyle, const RECT& rect,
                        HMENU menu) {
    // Corners become a position and a size: {10, 20, 410, 320} opens a 400x300 window at (10, 20).
    return Create(parent, name, style, exStyle, rect.left, rect.top, rect.right - rect.left,
                  rect.bottom - rect.top, menu);
}

HWND CWindowWnd::Create(HWND parent, LPCTSTR name, DWORD style, DWORD exStyle, int x, int y, int cx,
                        int cy, HMENU menu) {
    if (!RegisterWindowClass()) return nullptr;
    HWND hwnd = CreateWindowExW(exStyle, GetWindowClassName(), name, style, x, y, cx, cy, parent,
                                menu, CPaintManagerUI::GetInstance(), this);
    // Stays null when creation fails, including when OnCreate returned -1.
    hwnd_ = hwnd;
    return hwnd;
}

LRESULT CWindowWnd::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CWindowWnd* self = nullptr;
    if (message == WM_CREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        // This is the object passed as the last argument of CreateWindowExW.
        self = static_cast<CWindowWnd*>(create->lpCreateParams);
        self->hwnd_ = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    } else {
        self = reinterpret_cast<CWindowWnd*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    }
    if (!self) return DefWindowProcW(hwnd, message, wParam, lParam);
    // The result is recorded before any handler runs, so it is set even if the handler destroys
    // the window.
    if (message == WM_CLOSE && self->modalResult_) *self->modalResult_ = static_cast<UINT>(wParam);
    if (message == WM_NCDESTROY) {
        // The handler runs while the object is still linked to the window. It is then unlinked
        // before OnFinalMessage, which may delete the object, so only locals are used afterward.
        LRESULT result = self->HandleMessage(message, wParam, lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        self->hwnd_ = nullptr;
        self->modalResult_ = nullptr;
        self->OnFinalMessage(hwnd);
        return result;
    }
    return self->HandleMessage(message, wParam, lParam);
}

LRESULT CWindowWnd::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(hwnd_, message, wParam, lParam);
}

void CWindowWnd::OnFinalMessage(HWND) {}

void CWindowWnd::ShowWindow(bool show, bool takeFocus) {
    ::ShowWindow(hwnd_, show ? (takeFocus ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE) : SW_HIDE);
}

UINT CWindowWnd::ShowModal() {
    HWND hwnd = hwnd_;
    if (!IsWindow(hwnd)) return 0;
    UINT result = 0;
    OnUiThreadOnly([&] { modalResult_ = &result; });
    // The window may delete this object before the loop returns: only locals from here on.
    RunModalLoop(hwnd);
    // Holds the wParam of the last WM_CLOSE, or 0 if the window was destroyed without one.
    return result;
}

void CWindowWnd::Close(UINT result) {
    // Posted rather than sent, so Close returns before the window handles it; the result travels
    // in wParam.
    PostMessageW(hwnd_, WM_CLOSE, result, 0);
}

void CWindowWnd::CenterWindow() {
    OnUiThreadOnly([&] {
        RECT window;
        if (!GetWindowRect(hwnd_, &window)) return;
        const int width = window.right - window.left, height = window.bottom - window.top;
        MONITORINFO monitor;
        GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST), &monitor);
        RECT area = monitor.rcWork;
        HWND owner = GetParent(hwnd_);
        RECT ownerRect;
        // Centres on the owner only when it is visible, not minimised and its rectangle can be
        // read; otherwise on the screen's work area.
        if (owner && IsWindowVisible(owner) && !IsIconic(owner) &&
            GetWindowRect(owner, &ownerRect)) {
            area = ownerRect;
        }
        // A work area from 0 to 1920 and a window 600 wide give x = 660.
        int x = area.left + (area.right - area.left - width) / 2;
        int y = area.top + (area.bottom - area.top - height) / 2;
        // Keep it on the screen, even when the owner is partly off it.
        const RECT& work = monitor.rcWork;
        // An owner spanning -300 to 500 puts a 400-wide window at -100, which is clamped to the
        // work area's left edge.
        x = std::max(static_cast<int>(work.left),
                     std::min(x, static_cast<int>(work.right) - width));
        y = std::max(static_cast<int>(work.top),
                     std::min(y, static_cast<int>(work.bottom) - height));
        SetWindowPos(hwnd_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    });
}

void CWindowWnd::SetIcon(UINT resource) {
    OnUiThreadOnly([&] {
        QWidget* widget = WindowWidget(hwnd_);
        // The icon is read from the resource path's icons folder, named by the resource number. If
        // there is no file or no widget, nothing changes.
        const QString path = QString::fromWCharArray(CPaintManagerUI::GetResourcePath().GetData()) +
                             QStringLiteral("icons/%1.png").arg(resource);
        if (!widget || !QFile::exists(path)) return;
        const QIcon icon = WindowIconFrom(QImage(path));
        if (icon.isNull()) return;
        widget->setWindowIcon(icon);
        // The program's first icon is the one of every window that sets none (its dialogs).
        if (QApplication::windowIcon().isNull()) QApplication::setWindowIcon(icon);
    });
}

void CWindowWnd::ResizeClient(int cx, int cy) {
    RECT client;
    if (!GetClientRect(hwnd_, &client)) return;
    // A negative side keeps the client's current one: (-1, 300) on a 400x200 client asks for
    // 400x300.
    if (cx < 0) cx = client.right;
    if (cy < 0) cy = client.bottom;
    SetWindowPos(hwnd_, nullptr, 0, 0, cx, cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CWindowWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return OnUiThreadOnly([&] { return SendMessageW(hwnd_, message, wParam, lParam); });
}

LRESULT CWindowWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // Returns without waiting for the window; the result only tells whether the post succeeded.
    return PostMessageW(hwnd_, message, wParam, lParam);
}
