/*
 * Implements Windows-style top-level windows on Qt widgets: each HWND maps to a Window record in a
 * UI-thread map, and its HostWidget turns Qt events (close, show and hide, move, resize, state
 * change, activation, paint) into messages that Deliver sends to the window's procedure. Public
 * functions run their body through OnUiThreadOnly, find the record by handle and act on the
 * widget. After anything that sends a message they find the record again, because a procedure may
 * destroy the window meanwhile. The stored style words rule the look: ApplyStyles turns them into
 * Qt flags and attributes, and a style hook reapplies them whenever GWL_STYLE or GWL_EXSTYLE
 * changes, except for the layer's own writes through StoreStyle. Classes sit in a mutex-guarded
 * table used from any thread, while timers, properties and regions belong to a record and go when
 * it is erased.
 */
#include "platform/window.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/qt_message_pump.h"
#include "platform/ui_thread.h"
#include "platform/window_internal.h"
#include "platform/window_widget.h"

using namespace platform_detail;

namespace {

// A move or resize is over once no further one came for this long.
constexpr int kSizeMoveSettleMs = 150;
// Windows' smallest timer period.
constexpr UINT kMinTimerMs = 10;

// Registration and lookup run on the caller's own thread rather than the UI thread, hence the
// lock. The names map gives each stored class a copy of its name owned by the table instead of the
// caller's buffer.
struct ClassTable {
    std::mutex lock;
    std::unordered_map<std::wstring, WNDCLASSEXW> classes;
    std::unordered_map<std::wstring, std::wstring> names;  // keeps lpszClassName alive
};

// Heap-allocated and never deleted, so no destructor runs for it at program exit.
ClassTable& classTable() {
    static auto* table = new ClassTable;
    return *table;
}

// UI thread only.
std::unordered_map<HWND, std::unique_ptr<Window>>& windows() {
    // Maps each live handle to the record that owns it; erasing an entry destroys the record and
    // everything it holds.
    static auto* map = new std::unordered_map<HWND, std::unique_ptr<Window>>;
    return *map;
}

// Raised and stamped into activationSerial on each activation, so a larger serial means a later
// activation; GetLastActivePopup compares them.
unsigned long long g_activationCounter = 0;
// Set while the layer writes the state bits (WS_VISIBLE, WS_MINIMIZE, WS_MAXIMIZE) itself.
bool g_syncingStyle = false;

// The flag is up only for the duration of the write, so StyleChanged, called through the hook,
// skips the layer's own state-bit writes instead of reapplying the styles mid-update.
void StoreStyle(HWND hwnd, int index, DWORD value) {
    g_syncingStyle = true;
    SetWindowLongPtrW(hwnd, index, static_cast<LONG_PTR>(value));
    g_syncingStyle = false;
}

// Writes only when the bit really changes: with WS_VISIBLE already set, asking for it on again
// leaves the style as it is and stores nothing.
void SetStyleBit(Window* window, DWORD bit, bool on) {
    DWORD style = static_cast<DWORD>(GetWindowLongW(window->hwnd, GWL_STYLE));
    DWORD updated = on ? (style | bit) : (style & ~bit);
    if (updated != style) StoreStyle(window->hwnd, GWL_STYLE, updated);
}

// Mirrors the widget's real state so GetWindowLongW(GWL_STYLE) shows WS_MINIMIZE and WS_MAXIMIZE
// as they are.
void SyncStateBits(Window* window) {
    SetStyleBit(window, WS_MINIMIZE, window->widget->isMinimized());
    SetStyleBit(window, WS_MAXIMIZE, window->widget->isMaximized());
}

// RECT's right and bottom lie one past the edge, so they are built from width and height rather
// than QRect::right(): a 100x50 rectangle at (10,20) gives {10,20,110,70}.
RECT ToRect(const QRect& r) {
    return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

// Offscreen windows have no stacking order (and Qt says so on every raise).
void Raise(QWidget* widget) {
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) widget->raise();
}

void Activate(QWidget* widget) {
    Raise(widget);
    widget->activateWindow();
}

// Each timer is stopped so it fires no more, and deleted later because its own timeout may be
// running.
void KillAllTimers(Window* window) {
    for (auto& [id, timer] : window->timers) {
        timer->stop();
        timer->deleteLater();
    }
    window->timers.clear();
}

// Runs as the style hook. The window is looked up again inside the UI-thread call because the
// handle may name nothing by then.
void StyleChanged(HWND hwnd, int index) {
    if (g_syncingStyle || (index != GWL_STYLE && index != GWL_EXSTYLE)) return;
    OnUiThreadOnly([hwnd] {
        if (Window* window = FindWindowRecord(hwnd)) ApplyStyles(window);
    });
}

}  // namespace

namespace platform_detail {

// Qt::Window keeps the widget a separate top-level window even when its parent is the owner's
// widget.
HostWidget::HostWidget(Window* window, QWidget* parent)
    : QWidget(parent, Qt::Window), window_(window) {}

// window_ becomes null once the widget is detached, after which events get plain QWidget handling.
// The local copy stays usable, while window_ is rechecked after a delivery that may have destroyed
// the window.
bool HostWidget::event(QEvent* event) {
    if (!window_) return QWidget::event(event);
    Window* window = window_;
    switch (event->type()) {
        case QEvent::Close:
            // The window procedure decides; its default destroys the window.
            event->ignore();
            Deliver(window, WM_CLOSE, 0, 0);
            // The event was ignored so Qt does not close the widget itself; the widget goes away
            // only through DestroyWindow.
            return true;
        case QEvent::Show:
        case QEvent::Hide:
            // Minimising hides a window spontaneously; only explicit showing and hiding count.
            if (!event->spontaneous()) {
                bool shown = event->type() == QEvent::Show;
                SetStyleBit(window, WS_VISIBLE, shown);
                // quiet is nonzero while the layer itself hides and reshows the widget; the style
                // bit still follows, but the procedure hears nothing.
                if (!window->quiet) Deliver(window, WM_SHOWWINDOW, shown ? TRUE : FALSE, 0);
            }
            break;
        case QEvent::Move:
        case QEvent::Resize:
            if (event->type() == QEvent::Move)
                ReportMove(window);
            else
                ReportSize(window);
            // The WM_MOVE or WM_SIZE handler may have destroyed the window. Restarting the
            // single-shot timer on each event sends WM_EXITSIZEMOVE only 150 ms after the last
            // move or resize.
            if (window_ && window->settleTimer) window->settleTimer->start();
            break;
        case QEvent::WindowStateChange:
            SyncStateBits(window);
            ReportSize(window);
            break;
        case QEvent::WindowActivate:
            // Stamped before WM_NCACTIVATE so a procedure asking for the last active pop-up
            // already sees this window as the newest.
            window->activationSerial = ++g_activationCounter;
            Deliver(window, WM_NCACTIVATE, TRUE, 0);
            break;
        case QEvent::WindowDeactivate:
            Deliver(window, WM_NCACTIVATE, FALSE, 0);
            // The WM_NCACTIVATE handler may have destroyed the window, so WM_KILLFOCUS is sent
            // only if it is still attached.
            if (window_) Deliver(window, WM_KILLFOCUS, 0, 0);
            break;
        default:
            break;
    }
    // Every case except Close still passes the event on, so Qt's own handling runs too.
    return QWidget::event(event);
}

void HostWidget::paintEvent(QPaintEvent* event) {
    // A layered window shows its stored image: Source composition after clearing to transparent
    // makes the image's alpha replace the old pixels rather than blend over them.
    if (window_ && !window_->layeredImage.isNull()) {
        QPainter painter(this);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(rect(), Qt::transparent);
        painter.drawImage(0, 0, window_->layeredImage);
    } else {
        QWidget::paintEvent(event);
    }
    // WM_PAINT follows the painting, so the procedure sees the window already drawn.
    if (window_) Deliver(window_, WM_PAINT, 0, 0);
}

// Returns null for unknown or destroyed handles; handles are not reused, so a stale one finds
// nothing rather than another window.
Window* FindWindowRecord(HWND hwnd) {
    auto it = windows().find(hwnd);
    return it == windows().end() ? nullptr : it->second.get();
}

// Messages are dropped until created is set just before WM_CREATE, so the resize, move and style
// work done while creating reaches no procedure early.
LRESULT Deliver(Window* window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!window->created) return 0;
    return SendMessageW(window->hwnd, message, wParam, lParam);
}

// Minimised wins over maximised when choosing the kind. A message goes only when kind or size
// differ from the last report, so Qt events and the explicit calls in SetWindowPos and ShowWindow
// never repeat one: restored at 800x600 sends lParam 0x02580320, then nothing until something
// changes.
void ReportSize(Window* window) {
    QWidget* widget = window->widget;
    WPARAM kind = widget->isMinimized()   ? SIZE_MINIMIZED
                  : widget->isMaximized() ? SIZE_MAXIMIZED
                                          : SIZE_RESTORED;
    QSize size = widget->size();
    if (kind == window->lastSizeKind && size == window->lastSize) return;
    window->lastSizeKind = kind;
    window->lastSize = size;
    Deliver(window, WM_SIZE, kind, MAKELPARAM(WORD(size.width()), WORD(size.height())));
}

void ReportMove(Window* window) {
    QPoint pos = window->widget->geometry().topLeft();
    if (pos == window->lastPos) return;
    window->lastPos = pos;
    // Coordinates pass through short so negatives survive in 16 bits: x = -8 becomes 0xFFF8, which
    // LOWORD read back as short turns into -8 again. The position is the client area's, not the
    // frame's.
    Deliver(window, WM_MOVE, 0, MAKELPARAM(WORD(short(pos.x())), WORD(short(pos.y()))));
}

// The stored styles decide everything here. A layered window becomes a frameless, shadowless tool
// window with a translucent background, and WS_EX_TRANSPARENT makes it ignore input and focus and
// show without activating. When flags and attributes already match, nothing is touched, which
// avoids the hide that setWindowFlags causes.
void ApplyStyles(Window* window) {
    QWidget* widget = window->widget;
    DWORD style = static_cast<DWORD>(GetWindowLongW(window->hwnd, GWL_STYLE));
    DWORD exStyle = static_cast<DWORD>(GetWindowLongW(window->hwnd, GWL_EXSTYLE));
    bool layered = exStyle & WS_EX_LAYERED;
    bool clickThrough = exStyle & WS_EX_TRANSPARENT;

    Qt::WindowFlags flags = Qt::Window;
    // WS_CAPTION is two bits, so both must be set to keep a frame: WS_OVERLAPPEDWINDOW keeps one,
    // while WS_POPUP or WS_BORDER alone is frameless.
    if ((style & WS_CAPTION) != WS_CAPTION || layered) flags |= Qt::FramelessWindowHint;
    // A layered window is an adornment of its owner: never a task-bar entry of its own.
    if ((exStyle & WS_EX_TOOLWINDOW) || layered) flags = (flags & ~Qt::Window) | Qt::Tool;
    if (exStyle & WS_EX_TOPMOST) flags |= Qt::WindowStaysOnTopHint;
    if (layered) flags |= Qt::NoDropShadowWindowHint;
    if (clickThrough) flags |= Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus;

    if (flags == widget->windowFlags() &&
        widget->testAttribute(Qt::WA_TranslucentBackground) == layered &&
        widget->testAttribute(Qt::WA_TransparentForMouseEvents) == clickThrough) {
        return;
    }
    // Changing the flags of a shown widget hides it; the window itself stays shown.
    bool visible = widget->isVisible();
    // Saved so the widget can be moved back to where it was before it is shown again.
    QPoint pos = widget->pos();
    // Keeps the hide and show caused by setWindowFlags from sending WM_SHOWWINDOW; the WS_VISIBLE
    // bit still ends where it began.
    ++window->quiet;
    widget->setAttribute(Qt::WA_TranslucentBackground, layered);
    widget->setAttribute(Qt::WA_TransparentForMouseEvents, clickThrough);
    widget->setAttribute(Qt::WA_ShowWithoutActivating, clickThrough);
    widget->setWindowFlags(flags);
    if (visible) {
        widget->move(pos);
        widget->show();
    }
    --window->quiet;
}

}  // namespace platform_detail

// An existing QApplication is adopted. Otherwise one is made with static argc and argv, since
// QApplication keeps referring to them for its whole life. The rest runs once.
void InitWindowSystem() {
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "palomarix";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
    }
    static bool initialised = false;
    if (initialised) return;
    initialised = true;
    // The program ends by its quit message, never because a window was closed.
    QApplication::setQuitOnLastWindowClosed(false);
    // From here on, callers' style changes reach StyleChanged.
    SetWindowStyleHook(StyleChanged);
    InstallQtMessagePump();
}

// The whole structure is copied, and a name registered again replaces the earlier class. The atom
// counts the classes: registering a third distinct name returns 0xC003, and re-registering an
// existing name returns the same count.
ATOM RegisterClassExW(const WNDCLASSEXW* wc) {
    if (!wc || !wc->lpszClassName || !*wc->lpszClassName || !wc->lpfnWndProc) return 0;
    ClassTable& table = classTable();
    std::lock_guard<std::mutex> guard(table.lock);
    std::wstring name = wc->lpszClassName;
    table.names[name] = name;
    WNDCLASSEXW stored = *wc;
    // unordered_map nodes do not move on rehash, so this pointer stays valid while the name's
    // entry remains.
    stored.lpszClassName = table.names[name].c_str();
    table.classes[name] = stored;
    return static_cast<ATOM>(0xC000 + (table.classes.size() & 0x3FFF));
}

// Only the table entry goes; windows already made keep the procedure they were created with.
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE) {
    if (!className) return FALSE;
    ClassTable& table = classTable();
    std::lock_guard<std::mutex> guard(table.lock);
    return table.classes.erase(className) ? TRUE : FALSE;
}

// Copies the class out under the lock, so the caller holds a snapshot whose lpszClassName points
// into the table.
BOOL GetClassInfoExW(HINSTANCE, LPCWSTR className, WNDCLASSEXW* wc) {
    if (!className || !wc) return FALSE;
    ClassTable& table = classTable();
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = table.classes.find(className);
    if (it == table.classes.end()) return FALSE;
    *wc = it->second;
    return TRUE;
}

// The class is found on the caller's thread before the hop. The record goes into the map before
// any message so the procedure can find it, and creation fails when parent is given but names no
// window.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     void* param) {
    WNDCLASSEXW wc;
    if (!GetClassInfoExW(instance, className, &wc)) return nullptr;
    return OnUiThreadOnly([&]() -> HWND {
        InitWindowSystem();
        Window* owner = nullptr;
        if (parent && !(owner = FindWindowRecord(parent))) return nullptr;

        auto record = std::make_unique<Window>();
        Window* window = record.get();
        window->hwnd = CreateWindowHandle(wc.lpfnWndProc);
        window->owner = parent;
        window->widget = new HostWidget(window, owner ? owner->widget : nullptr);
        // The class name is no title for people; a nameless window gets one from its layout.
        window->widget->setWindowTitle(QString::fromWCharArray(windowName ? windowName : L""));
        // A child of the widget, so it dies with it; every Move and Resize event restarts it.
        window->settleTimer = new QTimer(window->widget);
        window->settleTimer->setSingleShot(true);
        window->settleTimer->setInterval(kSizeMoveSettleMs);
        HWND hwnd = window->hwnd;
        // Captures the handle, not the record, and looks it up when firing, because the window may
        // be gone by then.
        QObject::connect(window->settleTimer, &QTimer::timeout, window->widget, [hwnd] {
            if (Window* w = FindWindowRecord(hwnd)) Deliver(w, WM_EXITSIZEMOVE, 0, 0);
        });
        windows()[hwnd] = std::move(record);

        // The state bits are left out because the event handlers set them from the widget's real
        // state; a requested WS_VISIBLE is carried out by ShowWindow at the end instead.
        StoreStyle(hwnd, GWL_STYLE, style & ~(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE));
        StoreStyle(hwnd, GWL_EXSTYLE, exStyle);
        ApplyStyles(window);
        // Both sizes must be given and positive, otherwise the window system's default size stays.
        // An x with a default y places the window at y 0.
        if (width != CW_USEDEFAULT && height != CW_USEDEFAULT && width > 0 && height > 0) {
            window->widget->resize(width, height);
        }
        if (x != CW_USEDEFAULT) window->widget->move(x, y == CW_USEDEFAULT ? 0 : y);

        // Carries the caller's values exactly, CW_USEDEFAULT included, not the geometry the widget
        // ended up with.
        CREATESTRUCTW create;
        create.lpCreateParams = param;
        create.hInstance = instance;
        create.hMenu = menu;
        create.hwndParent = parent;
        create.cx = width;
        create.cy = height;
        create.x = x;
        create.y = y;
        create.style = static_cast<LONG>(style);
        create.lpszName = windowName;
        create.lpszClass = className;
        create.dwExStyle = exStyle;
        // From here messages reach the procedure, WM_CREATE being the first.
        window->created = true;
        if (SendMessageW(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
            // The creator keeps its object: no WM_DESTROY or WM_NCDESTROY for a window that
            // never was.
            if ((window = FindWindowRecord(hwnd))) {
                // The widget is detached before its deferred deletion so no late Qt event reaches
                // the erased record.
                KillAllTimers(window);
                window->widget->Detach();
                window->widget->deleteLater();
                windows().erase(hwnd);
                DestroyWindowHandle(hwnd);
            }
            return nullptr;
        }
        // The procedure may have destroyed the window during WM_CREATE, in which case creation
        // yields nullptr.
        if (!(window = FindWindowRecord(hwnd))) return nullptr;
        // Because created was off until now, these send the first WM_SIZE and WM_MOVE for the
        // initial geometry.
        ReportSize(window);
        ReportMove(window);
        if (style & WS_VISIBLE) ShowWindow(hwnd, SW_SHOW);
        return hwnd;
    });
}

// destroying stops repeated work when a WM_DESTROY handler or an owned window calls again. Owned
// handles are collected first because each recursive call erases from the map being walked. Hiding
// under quiet and killing timers before WM_DESTROY means no WM_SHOWWINDOW or WM_TIMER follows it.
BOOL DestroyWindow(HWND hwnd) {
    return OnUiThreadOnly([&]() -> BOOL {
        Window* window = FindWindowRecord(hwnd);
        if (!window) return FALSE;
        if (window->destroying) return TRUE;
        window->destroying = true;

        std::vector<HWND> owned;
        for (auto& [handle, record] : windows()) {
            if (record->owner == hwnd) owned.push_back(handle);
        }
        for (HWND handle : owned) DestroyWindow(handle);

        ++window->quiet;
        window->widget->hide();
        KillAllTimers(window);
        SendMessageW(hwnd, WM_DESTROY, 0, 0);
        SendMessageW(hwnd, WM_NCDESTROY, 0, 0);

        // Later, not now: the widget may be inside one of its own event handlers.
        window->widget->Detach();
        window->widget->deleteLater();
        DestroyWindowHandle(hwnd);
        windows().erase(hwnd);
        NotifyModalLoopsOfDestruction(hwnd);
        return TRUE;
    });
}

// WM_NCACTIVATE answers TRUE to let the activation change go ahead; other messages are answered 0.
LRESULT DefWindowProcW(HWND hwnd, UINT message, WPARAM, LPARAM) {
    switch (message) {
        case WM_CLOSE:
            DestroyWindow(hwnd);
            return 0;
        case WM_NCACTIVATE:
            return TRUE;
        default:
            return 0;
    }
}

// The frame geometry includes the window decoration, in screen coordinates.
BOOL GetWindowRect(HWND hwnd, RECT* rect) {
    if (!rect) return FALSE;
    return OnUiThreadOnly([&]() -> BOOL {
        Window* window = FindWindowRecord(hwnd);
        if (!window) return FALSE;
        *rect = ToRect(window->widget->frameGeometry());
        return TRUE;
    });
}

// Client coordinates: the origin is always 0,0 and the size is the widget's, without frame.
BOOL GetClientRect(HWND hwnd, RECT* rect) {
    if (!rect) return FALSE;
    return OnUiThreadOnly([&]() -> BOOL {
        Window* window = FindWindowRecord(hwnd);
        if (!window) return FALSE;
        *rect = RECT{0, 0, window->widget->width(), window->widget->height()};
        return TRUE;
    });
}

// Negative sizes become 0. The changes are reported at once, and since each report may destroy the
// window, the record is found again after each one and TRUE is returned when it is gone.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    return OnUiThreadOnly([&]() -> BOOL {
        Window* window = FindWindowRecord(hwnd);
        if (!window) return FALSE;
        QWidget* widget = window->widget;
        if (!(flags & SWP_NOMOVE)) widget->move(x, y);
        if (!(flags & SWP_NOSIZE)) widget->resize(std::max(cx, 0), std::max(cy, 0));
        // Windows reports the change at once, whether the window is shown or not.
        if (!(window = FindWindowRecord(hwnd))) return TRUE;
        ReportSize(window);
        if (!(window = FindWindowRecord(hwnd))) return TRUE;
        ReportMove(window);
        if (!(window = FindWindowRecord(hwnd))) return TRUE;
        if (!(flags & SWP_NOZORDER)) {
            // Changing WS_EX_TOPMOST through SetWindowLongW lets the style hook update the
            // stay-on-top flag. Any other insertAfter, HWND_TOP (nullptr) or a window handle, only
            // raises.
            if (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
                DWORD exStyle = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_EXSTYLE));
                exStyle = insertAfter == HWND_TOPMOST ? (exStyle | WS_EX_TOPMOST)
                                                      : (exStyle & ~WS_EX_TOPMOST);
                SetWindowLongW(hwnd, GWL_EXSTYLE, static_cast<LONG>(exStyle));
                Raise(widget);
            } else if (insertAfter == HWND_BOTTOM) {
                widget->lower();
            } else {
                Raise(widget);
            }
        }
        if (flags & SWP_SHOWWINDOW)
            ShowWindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
        if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
        // Only a visible window is activated.
        if (!(flags & SWP_NOACTIVATE) && widget->isVisible()) widget->activateWindow();
        if (!(flags & SWP_NOREDRAW)) widget->update();
        return TRUE;
    });
}

// Keeps the z-order and activation; repaint FALSE adds SWP_NOREDRAW.
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
    return SetWindowPos(hwnd, HWND_TOP, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

// Returns the earlier visibility, not success. SW_SHOWNA and SW_SHOWNOACTIVATE set
// WA_ShowWithoutActivating only for the show and then restore its old value, which a click-through
// window needs kept. Only SW_SHOWNOACTIVATE restores a minimised window, and minimising never
// activates. SW_SHOW and unknown commands show and activate.
BOOL ShowWindow(HWND hwnd, int command) {
    return OnUiThreadOnly([&]() -> BOOL {
        Window* window = FindWindowRecord(hwnd);
        if (!window) return FALSE;
        QWidget* widget = window->widget;
        BOOL wasVisible = widget->isVisible() ? TRUE : FALSE;
        switch (command) {
            case SW_HIDE:
                widget->hide();
                break;
            case SW_SHOWNORMAL:
            case SW_RESTORE:
                widget->showNormal();
                Activate(widget);
                break;
            case SW_SHOWNA:
            case SW_SHOWNOACTIVATE: {
                bool keep = widget->testAttribute(Qt::WA_ShowWithoutActivating);
                widget->setAttribute(Qt::WA_ShowWithoutActivating, true);
                if (command == SW_SHOWNOACTIVATE && widget->isMinimized())
                    widget->showNormal();
                else
                    widget->show();
                widget->setAttribute(Qt::WA_ShowWithoutActivating, keep);
                break;
            }
            case SW_MINIMIZE:
            case SW_SHOWMINIMIZED:
                widget->showMinimized();
                break;
            case SW_MAXIMIZE:
                widget->showMaximized();
                Activate(widget);
                break;
            default:
                widget->show();
                Activate(widget);
                break;
        }
        // A show or hide handler may have destroyed the window; otherwise state bits and WM_SIZE
        // catch up with the command.
        if ((window = FindWindowRecord(hwnd))) {
            SyncStateBits(window);
            ReportSize(window);
        }
        return wasVisible;
    });
}

// FALSE for unknown handles, as in the two that follow.
BOOL IsIconic(HWND hwnd) {
    return OnUiThreadOnly([&]() -> BOOL {
        Window* window = FindWindowRecord(hwnd);
        return window && window->widget->isMinimized();
    });
}

BOOL IsZoomed(HWND hwnd) {
    return OnUiThreadOnly([&]() -> BOOL {
        Window* window = FindWindowRecord(hwnd);
        return window && window->widget->isMaximized();
    });
}

BOOL IsWindowVisible(HWND hwnd) {
    return OnUiThreadOnly([&]() -> BOOL {
        Window* window = FindWindowRecord(hwnd);
        return window && window->widget->isVisible();
    });
}

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
    return OnUiThreadOnly([&]() -> BOOL {
        Window* window = FindWindowRecord(hwnd);
        if (!window) return FALSE;
        window->widget->setWindowTitle(QString::fromWCharArray(text ? text : L""));
        return TRUE;
    });
}

HWND GetParent(HWND hwnd) {
    return OnUiThreadOnly([&]() -> HWND {
        Window* window = FindWindowRecord(hwnd);
        return window ? window->owner : nullptr;
    });
}

// Looks at directly owned windows only; a null owner matches every window without one.
BOOL HasShownLayeredWindow(HWND owner) {
    return OnUiThreadOnly([&]() -> BOOL {
        for (auto& [handle, record] : windows()) {
            if (record->owner != owner || !record->widget->isVisible()) continue;
            if (GetWindowLongW(handle, GWL_EXSTYLE) & WS_EX_LAYERED) return TRUE;
        }
        return FALSE;
    });
}

BOOL SetForegroundWindow(HWND hwnd) {
    return OnUiThreadOnly([&]() -> BOOL {
        Window* window = FindWindowRecord(hwnd);
        if (!window) return FALSE;
        Activate(window->widget);
        return TRUE;
    });
}

// Null when no window is active or the active one hosts no window.
HWND GetForegroundWindow() {
    return OnUiThreadOnly([]() -> HWND { return WindowFromWidget(QApplication::activeWindow()); });
}

// Only directly owned, visible windows activated after hwnd itself count: with hwnd at serial 5, a
// shown pop-up at 7 and a hidden one at 9, the pop-up at 7 is returned.
HWND GetLastActivePopup(HWND hwnd) {
    return OnUiThreadOnly([&]() -> HWND {
        if (!FindWindowRecord(hwnd)) return nullptr;
        HWND best = hwnd;
        unsigned long long serial = FindWindowRecord(hwnd)->activationSerial;
        for (auto& [handle, record] : windows()) {
            if (record->owner == hwnd && record->widget->isVisible() &&
                record->activationSerial > serial) {
                best = handle;
                serial = record->activationSerial;
            }
        }
        return best;
    });
}

// The previous window is read before activating. An unknown handle changes nothing but still
// returns the active window.
HWND SetFocus(HWND hwnd) {
    return OnUiThreadOnly([&]() -> HWND {
        HWND previous = WindowFromWidget(QApplication::activeWindow());
        if (Window* window = FindWindowRecord(hwnd)) {
            window->widget->activateWindow();
            window->widget->setFocus(Qt::OtherFocusReason);
        }
        return previous;
    });
}

// Returns the earlier disabled state, so TRUE means the window was disabled before.
BOOL EnableWindow(HWND hwnd, BOOL enable) {
    return OnUiThreadOnly([&]() -> BOOL {
        Window* window = FindWindowRecord(hwnd);
        if (!window) return FALSE;
        BOOL wasDisabled = window->widget->isEnabled() ? FALSE : TRUE;
        window->widget->setEnabled(enable != FALSE);
        return wasDisabled;
    });
}

// The name is copied into the map and a second set overwrites the value; data is stored as given
// and never freed.
BOOL SetPropW(HWND hwnd, LPCWSTR name, HANDLE data) {
    if (!name) return FALSE;
    return OnUiThreadOnly([&]() -> BOOL {
        Window* window = FindWindowRecord(hwnd);
        if (!window) return FALSE;
        window->props[name] = data;
        return TRUE;
    });
}

HANDLE GetPropW(HWND hwnd, LPCWSTR name) {
    if (!name) return nullptr;
    return OnUiThreadOnly([&]() -> HANDLE {
        Window* window = FindWindowRecord(hwnd);
        if (!window) return nullptr;
        auto it = window->props.find(name);
        return it == window->props.end() ? nullptr : it->second;
    });
}

HANDLE RemovePropW(HWND hwnd, LPCWSTR name) {
    if (!name) return nullptr;
    return OnUiThreadOnly([&]() -> HANDLE {
        Window* window = FindWindowRecord(hwnd);
        if (!window) return nullptr;
        auto it = window->props.find(name);
        if (it == window->props.end()) return nullptr;
        HANDLE data = it->second;
        window->props.erase(it);
        return data;
    });
}

// The previous region is released as the new one is taken over. The mask is the union of the
// region's rectangles in window coordinates. Returns 1 for any known window.
int SetWindowRgn(HWND hwnd, HRGN region, BOOL redraw) {
    return OnUiThreadOnly([&]() -> int {
        Window* window = FindWindowRecord(hwnd);
        if (!window) return 0;
        window->region.reset(region);
        // Offscreen windows cannot be shaped (and Qt says so on every try); the region is kept.
        if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
            if (redraw) window->widget->update();
            return 1;
        }
        if (region) {
            QRegion mask;
            for (const RECT& r : region->rects) {
                mask += QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
            }
            window->widget->setMask(mask);
        } else {
            window->widget->clearMask();
        }
        if (redraw) window->widget->update();
        return 1;
    });
}

int GetWindowRgn(HWND hwnd, HRGN dst) {
    if (!dst) return RGN_ERROR;
    return OnUiThreadOnly([&]() -> int {
        Window* window = FindWindowRecord(hwnd);
        if (!window || !window->region) return RGN_ERROR;
        // The result is CombineRgn's answer for the copy.
        return CombineRgn(dst, window->region.get(), nullptr, RGN_COPY);
    });
}

// The same id replaces the old timer, which is stopped and deleted later. Periods below 10 ms are
// raised to 10: elapse 0 or 5 runs every 10 ms, 250 every 250. With proc given, the timer calls it
// directly with time 0, bypassing the procedure, and nothing fires once destruction has begun.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
    return OnUiThreadOnly([&]() -> UINT_PTR {
        Window* window = FindWindowRecord(hwnd);
        if (!window) return 0;
        QTimer*& timer = window->timers[id];
        if (timer) {
            timer->stop();
            timer->deleteLater();
        }
        timer = new QTimer(window->widget);
        QObject::connect(timer, &QTimer::timeout, window->widget, [hwnd, id, proc] {
            Window* w = FindWindowRecord(hwnd);
            if (!w || w->destroying) return;
            if (proc)
                proc(hwnd, WM_TIMER, id, 0);
            else
                Deliver(w, WM_TIMER, id, 0);
        });
        timer->start(static_cast<int>(std::max(elapse, kMinTimerMs)));
        return id;
    });
}

// FALSE for an unknown window or id.
BOOL KillTimer(HWND hwnd, UINT_PTR id) {
    return OnUiThreadOnly([&]() -> BOOL {
        Window* window = FindWindowRecord(hwnd);
        if (!window) return FALSE;
        auto it = window->timers.find(id);
        if (it == window->timers.end()) return FALSE;
        // The timer may be the one whose signal is running now.
        it->second->stop();
        it->second->deleteLater();
        window->timers.erase(it);
        return TRUE;
    });
}

BOOL GetCursorPos(POINT* point) {
    if (!point) return FALSE;
    return OnUiThreadOnly([&]() -> BOOL {
        // Global screen coordinates.
        QPoint pos = QCursor::pos();
        *point = POINT{pos.x(), pos.y()};
        return TRUE;
    });
}

// A monitor handle is the 1-based index into the current screen list, so null stays free to mean
// none: the first screen is 1. Without a window or screen, MONITOR_DEFAULTTONULL gives null and
// any other flag gives the primary screen.
HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags) {
    return OnUiThreadOnly([&]() -> HMONITOR {
        const QList<QScreen*> screens = QGuiApplication::screens();
        QScreen* screen = nullptr;
        if (Window* window = FindWindowRecord(hwnd)) screen = window->widget->screen();
        if (!screen && flags == MONITOR_DEFAULTTONULL) return nullptr;
        if (!screen) screen = QGuiApplication::primaryScreen();
        qsizetype index = screens.indexOf(screen);
        return index < 0 ? nullptr : reinterpret_cast<HMONITOR>(index + 1);
    });
}

BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFO* info) {
    if (!info || !monitor) return FALSE;
    return OnUiThreadOnly([&]() -> BOOL {
        const QList<QScreen*> screens = QGuiApplication::screens();
        // Undoes the 1-based numbering: handle 1 is index 0. The unsigned compare rejects handles
        // past the end of the list.
        auto index = reinterpret_cast<std::uintptr_t>(monitor) - 1;
        if (index >= static_cast<std::uintptr_t>(screens.size())) return FALSE;
        QScreen* screen = screens[static_cast<qsizetype>(index)];
        info->rcMonitor = ToRect(screen->geometry());
        // The available geometry excludes the parts of the screen the desktop reserves.
        info->rcWork = ToRect(screen->availableGeometry());
        info->dwFlags = screen == QGuiApplication::primaryScreen() ? MONITORINFOF_PRIMARY : 0;
        return TRUE;
    });
}

// Reads the window map directly, without a hop, so it belongs on the UI thread like the map.
QWidget* WindowWidget(HWND hwnd) {
    Window* window = FindWindowRecord(hwnd);
    return window ? window->widget : nullptr;
}

// Walks every window; null for widgets hosting none.
HWND WindowFromWidget(const QWidget* widget) {
    if (!widget) return nullptr;
    for (auto& [handle, record] : windows()) {
        if (record->widget == widget) return handle;
    }
    return nullptr;
}
