#include "dialogs/wnd_shadow.h"

#include <map>
#include <memory>
#include <mutex>

#include "platform/layered_window.h"

namespace {

const wchar_t kShadowClassName[] = L"GlintShadowWnd";

using LayeredWindowUpdater = BOOL (*)(HWND, const POINT*, const SIZE*, const DWORD*);

// A parent's entry in the shadow table. The parent's own procedure is kept here as well as in
// the shadow, so the parent can still reach it should the shadow object go first.
struct ShadowLink {
    CWndShadow* shadow;
    WNDPROC parentProc;
};

// Process-wide, shared by every shadow. Windows with shadows may be created on more than one
// thread, so the table is locked; the lock is never held while a window procedure runs.
struct ShadowGlobals {
    std::mutex lock;
    LayeredWindowUpdater updateLayeredWindow = nullptr;  // set once the class is registered
    HINSTANCE instance = nullptr;
    std::map<HWND, ShadowLink> table;
};

ShadowGlobals& Globals() {
    static auto* globals = new ShadowGlobals;  // outlives windows that close during exit
    return *globals;
}

LayeredWindowUpdater Updater() {
    std::lock_guard<std::mutex> guard(Globals().lock);
    return Globals().updateLayeredWindow;
}

struct RegionDeleter {
    void operator()(HRGN rgn) const { DeleteRgn(rgn); }
};

bool InRange(int v) {
    return v >= -20 && v <= 20;
}

const HWND kNoWindow = reinterpret_cast<HWND>(~static_cast<std::uintptr_t>(0));

}  // namespace

CWndShadow::~CWndShadow() {
    HWND parent = nullptr;
    {
        std::lock_guard<std::mutex> guard(Globals().lock);
        for (auto it = Globals().table.begin(); it != Globals().table.end(); ++it) {
            if (it->second.shadow == this) {
                parent = it->first;
                it->second.shadow = nullptr;
                break;
            }
        }
    }
    if (!parent) return;  // the usual case: the parent's end already unhooked us
    // Unhook only when nobody has hooked the parent after us; otherwise the table entry keeps
    // passing messages on until the parent ends.
    if (reinterpret_cast<WNDPROC>(GetWindowLongPtrW(parent, GWLP_WNDPROC)) == ParentWindowProc) {
        SetWindowLongPtrW(parent, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(savedParentProc_));
        std::lock_guard<std::mutex> guard(Globals().lock);
        Globals().table.erase(parent);
    }
    if (shadowWindow_ != kNoWindow) DestroyWindow(shadowWindow_);
}

bool CWndShadow::InitShadowClass(HINSTANCE instance) {
    // Its own lock: the window calls below may wait for the UI thread, which must stay free to
    // take the table lock meanwhile.
    static std::mutex initLock;
    std::lock_guard<std::mutex> initGuard(initLock);
    if (Updater()) return false;
    if (!IsLayeredWindowSupported()) return false;

    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = DefWindowProcW;
    wc.cbClsExtra = 0;
    wc.cbWndExtra = 0;
    wc.hInstance = instance;
    wc.hIcon = nullptr;
    wc.hIconSm = nullptr;
    // A layered, click-through window shows only its image: no cursor or background applies.
    wc.hCursor = nullptr;
    wc.hbrBackground = nullptr;
    wc.lpszMenuName = nullptr;
    wc.lpszClassName = kShadowClassName;
    // Without the class no shadow window could be created: stay off rather than half on.
    if (!RegisterClassExW(&wc)) return false;

    std::lock_guard<std::mutex> guard(Globals().lock);
    Globals().instance = instance;
    Globals().updateLayeredWindow = UpdateLayeredWindow;
    return true;
}

void CWndShadow::Attach(HWND parent) {
    HINSTANCE instance = nullptr;
    {
        std::lock_guard<std::mutex> guard(Globals().lock);
        if (!Globals().updateLayeredWindow) return;
        // A second hook on the same parent would save ParentWindowProc as the parent's own
        // procedure and call itself forever.
        if (shadowWindow_ != kNoWindow || Globals().table.count(parent)) return;
        Globals().table[parent] = ShadowLink{this, nullptr};
        instance = Globals().instance;
    }

    shadowWindow_ = CreateWindowExW(WS_EX_LAYERED | WS_EX_TRANSPARENT, kShadowClassName, nullptr,
                                    WS_POPUP | WS_CAPTION | WS_SYSMENU, CW_USEDEFAULT, 0, 0, 0,
                                    parent, nullptr, instance, nullptr);
    if (!shadowWindow_) {
        shadowWindow_ = kNoWindow;
        std::lock_guard<std::mutex> guard(Globals().lock);
        Globals().table.erase(parent);
        return;
    }

    const LONG style = GetWindowLongW(parent, GWL_STYLE);
    if (!(style & WS_VISIBLE)) {
        status_ = kEnabled;
    } else if (style & (WS_MAXIMIZE | WS_MINIMIZE)) {
        status_ = kEnabled | kParentShown;
    } else {
        status_ = kEnabled | kShadowShown | kParentShown;
        ShowWindow(shadowWindow_, SW_SHOWNA);
        Redraw(parent);
    }

    savedParentProc_ = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(parent, GWLP_WNDPROC));
    {
        std::lock_guard<std::mutex> guard(Globals().lock);
        Globals().table[parent].parentProc = savedParentProc_;
    }
    SetWindowLongPtrW(parent, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ParentWindowProc));
}

LRESULT CWndShadow::ParentWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    ShadowLink link{nullptr, nullptr};
    {
        std::lock_guard<std::mutex> guard(Globals().lock);
        auto it = Globals().table.find(hwnd);
        if (it != Globals().table.end()) {
            link = it->second;
            if (message == WM_NCDESTROY) Globals().table.erase(it);
        }
    }
    if (link.shadow) link.shadow->OnParentMessage(hwnd, message, wParam, lParam);
    // Read before the call: the parent's own procedure may destroy the shadow object.
    if (!link.parentProc) return DefWindowProcW(hwnd, message, wParam, lParam);
    return CallWindowProcW(link.parentProc, hwnd, message, wParam, lParam);
}

void CWndShadow::OnParentMessage(HWND parent, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_DESTROY:
            DestroyWindow(shadowWindow_);
            shadowWindow_ = kNoWindow;
            break;

        case WM_MOVE:
            if (status_ & kShadowShown) {
                RECT rect;
                GetWindowRect(parent, &rect);
                SetWindowPos(shadowWindow_, HWND_TOP, rect.left + offsetX_ - size_,
                             rect.top + offsetY_ - size_, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
            }
            break;

        case WM_SIZE:
            if (status_ & kEnabled) {
                if (wParam == SIZE_MAXIMIZED || wParam == SIZE_MINIMIZED) {
                    ShowWindow(shadowWindow_, SW_HIDE);
                    status_ &= ~kShadowShown;
                } else if (status_ & kParentShown) {
                    // A growing parent is drawn at its next paint: its own handling of this
                    // WM_SIZE runs after us and may still reshape its window region.
                    if (LOWORD(lParam) > LOWORD(lastParentSize_) ||
                        HIWORD(lParam) > HIWORD(lastParentSize_)) {
                        updatePending_ = true;
                    } else {
                        Redraw(parent);
                    }
                    if (!(status_ & kShadowShown)) {
                        ShowWindow(shadowWindow_, SW_SHOWNA);
                        status_ |= kShadowShown;
                    }
                }
                lastParentSize_ = static_cast<DWORD>(lParam);
            }
            break;

        case WM_PAINT:
            if (updatePending_) {
                Redraw(parent);
                updatePending_ = false;
            }
            break;

        case WM_SHOWWINDOW:
            if (status_ & kEnabled) {
                if (!wParam) {
                    ShowWindow(shadowWindow_, SW_HIDE);
                    status_ &= ~(kShadowShown | kParentShown);
                } else if (!(status_ & kParentShown)) {
                    updatePending_ = true;
                    ShowWindow(shadowWindow_, SW_SHOWNA);
                    status_ |= kShadowShown | kParentShown;
                }
            }
            break;

        case WM_EXITSIZEMOVE:
            if (status_ & kShadowShown) Redraw(parent);
            break;

        default:
            break;
    }
}

ShadowLook CWndShadow::Look() const {
    return ShadowLook{size_, sharpness_, darkness_, offsetX_, offsetY_, color_};
}

void CWndShadow::Redraw(HWND parent) {
    RECT rect;
    if (shadowWindow_ == kNoWindow || !GetWindowRect(parent, &rect)) return;
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    const POINT position{rect.left + offsetX_ - size_, rect.top + offsetY_ - size_};

    ShadowBitmap bitmap;
    if (AllocateShadowBitmap(width, height, size_, &bitmap)) {
        std::unique_ptr<HRGN__, RegionDeleter> outline(CreateRectRgn(0, 0, 0, 0));
        GetWindowRgn(parent, outline.get());
        RenderShadow(bitmap, outline.get(), width, height, Look());
    } else {
        // A window smaller than twice a negative size casts no shadow (and one too large for
        // memory gets none): show a single clear pixel rather than keep the old image.
        bitmap.width = bitmap.height = 1;
        bitmap.pixels.assign(1, 0);
    }
    const SIZE size{bitmap.width, bitmap.height};
    SetWindowPos(shadowWindow_, nullptr, position.x, position.y, size.cx, size.cy,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    if (LayeredWindowUpdater update = Updater()) {
        update(shadowWindow_, &position, &size, bitmap.pixels.data());
    }
}

void CWndShadow::RedrawIfShown() {
    if (status_ & kShadowShown) Redraw(GetParent(shadowWindow_));
}

bool CWndShadow::SetSize(int size) {
    if (!InRange(size)) return false;
    size_ = static_cast<signed char>(size);
    RedrawIfShown();
    return true;
}

bool CWndShadow::SetOffset(int x, int y) {
    if (!InRange(x) || !InRange(y)) return false;
    offsetX_ = static_cast<signed char>(x);
    offsetY_ = static_cast<signed char>(y);
    RedrawIfShown();
    return true;
}

bool CWndShadow::SetColor(COLORREF color) {
    color_ = color;
    RedrawIfShown();
    return true;
}
