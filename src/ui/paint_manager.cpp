/*
 * Implements the per-window manager and the process-wide skin set-up. Init records the window and
 * installs a CaptionDragger event filter that reads captionHeight_ through a pointer, so a later
 * "caption" attribute takes effect without reinstalling it. AttachDialog puts the root control's
 * widget into the window's vertical layout, applies mininfo and creates the WindowFrame from
 * sizeBox_ and roundCorner_, so those attributes must be set before it. Notifications go at once,
 * on the UI thread, to a snapshot of the notifier list. The static settings live in one heap
 * object guarded by a mutex, and MessageLoop and Term flush deferred widget deletions.
 */
#include "ui/paint_manager.h"

#include <QApplication>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <filesystem>
#include <mutex>

#include "platform/qt_message_pump.h"
#include "platform/ui_thread.h"
#include "platform/window_widget.h"
#include "ui/control.h"
#include "ui/resource_manager.h"
#include "ui/window_frame.h"

namespace {

// Every read and write of these fields below takes lock first.
struct ProcessSetup {
    std::mutex lock;
    HINSTANCE instance = nullptr;
    CDuiString resourcePath;
    CDuiString resourceZip;
    int resourceType = UILIB_FILE;
};

// Allocated on first use and never freed, so it remains usable during static destruction at exit.
ProcessSetup& setup() {
    static auto* s = new ProcessSetup;
    return *s;
}

// Drags a frameless window by the strip of the given height at its top, and maximises or
// restores it on a double click there when it has a maximise box. Presses on buttons, edits and
// the like never get here: those widgets take them.
class CaptionDragger final : public QObject {
  public:
    // height points at the manager's captionHeight_, so a later caption attribute is seen without
    // a new dragger. The window is the QObject parent, so the dragger goes with the window.
    CaptionDragger(QWidget* window, HWND hwnd, const int* height)
        : QObject(window), window_(window), hwnd_(hwnd), height_(height) {}

  protected:
    // Returning true swallows the event. Only events for the top-level widget itself are handled,
    // because presses that child widgets take never reach it.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != window_) return false;
        switch (event->type()) {
            case QEvent::MouseButtonPress: {
                auto* mouse = static_cast<QMouseEvent*>(event);
                // A maximised window is not dragged, and the press is passed on.
                if (!InCaption(mouse) || window_->isMaximized()) return false;
                // The move starts once the mouse moves: a click or a double click is no drag.
                pressed_ = true;
                pressGlobal_ = mouse->globalPosition().toPoint();
                // Example: a press at screen (500,300) with the window at (400,280) gives offset
                // (100,20), so a move to (520,310) puts the window at (420,290).
                grabOffset_ = pressGlobal_ - window_->pos();
                return true;
            }
            case QEvent::MouseButtonDblClick: {
                auto* mouse = static_cast<QMouseEvent*>(event);
                if (!InCaption(mouse)) return false;
                // Clears any press begun by the first click of the pair, so moves after the double
                // click do not drag.
                pressed_ = dragging_ = false;
                // Only windows whose style has a maximise box toggle, but the event is swallowed
                // either way.
                if (GetWindowLongW(hwnd_, GWL_STYLE) & WS_MAXIMIZEBOX) {
                    ::ShowWindow(hwnd_, window_->isMaximized() ? SW_RESTORE : SW_MAXIMIZE);
                }
                return true;
            }
            case QEvent::MouseMove: {
                if (!pressed_) return false;
                const QPoint global = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
                if (!dragging_) {
                    // Moves shorter than the platform drag distance (Manhattan length) are
                    // absorbed, so a slightly shaky click does not start a move.
                    if ((global - pressGlobal_).manhattanLength() <
                        QApplication::startDragDistance()) {
                        return true;
                    }
                    // The window manager moves the window where it can; elsewhere by hand.
                    QWindow* handle = window_->windowHandle();
                    // Once the system move has started, the window manager owns the drag until
                    // release, so pressed_ is cleared and later moves are ignored here.
                    if (handle && handle->startSystemMove()) {
                        pressed_ = false;
                        return true;
                    }
                    dragging_ = true;
                }
                window_->move(global - grabOffset_);
                return true;
            }
            case QEvent::MouseButtonRelease:
                // A release is consumed only when the matching press was taken here.
                if (!pressed_) return false;
                pressed_ = dragging_ = false;
                return true;
            default:
                return false;
        }
    }

  private:
    bool InCaption(const QMouseEvent* mouse) const {
        // Only left-button events whose y, relative to the window, lies above the caption height
        // count; a height of 0 turns dragging off.
        return mouse->button() == Qt::LeftButton && mouse->position().y() < *height_;
    }

    QWidget* window_;
    HWND hwnd_;
    const int* height_;
    bool pressed_ = false;
    bool dragging_ = false;
    QPoint pressGlobal_;
    QPoint grabOffset_;
};

// Reads "w,h" through ParseSkinRect and keeps its first two numbers, so "300" gives 300 by 0.
SIZE ParseSize(LPCTSTR value) {
    RECT r = ParseSkinRect(QString::fromWCharArray(value ? value : L""));
    return SIZE{r.left, r.top};
}

}  // namespace

CPaintManagerUI::CPaintManagerUI() = default;

// Deletes the dragger and the whole control tree on the UI thread.
CPaintManagerUI::~CPaintManagerUI() {
    OnUiThreadOnly([this] {
        delete captionDragger_;
        delete root_;
        root_ = nullptr;
    });
}

// Deleting an earlier dragger lets Init run again for a window without stacking filters. When the
// handle has no widget, no dragger is installed.
void CPaintManagerUI::Init(HWND hwnd) {
    OnUiThreadOnly([&] {
        InitWindowSystem();
        EnsureDefaultFont();
        hwnd_ = hwnd;
        if (QWidget* window = WindowWidget(hwnd)) {
            delete captionDragger_;
            captionDragger_ = new CaptionDragger(window, hwnd, &captionHeight_);
            window->installEventFilter(captionDragger_);
        }
    });
}

// Fails without any change when the window or the root has no widget. A different earlier root is
// deleted, and an existing vertical layout is reused.
bool CPaintManagerUI::AttachDialog(CControlUI* root) {
    if (!root) return false;
    return OnUiThreadOnly([&] {
        QWidget* window = WindowWidget(hwnd_);
        if (!window || !root->GetWidget()) return false;
        if (root_ && root_ != root) delete root_;
        root_ = root;
        root->SetManager(this, nullptr);
        auto* layout = qobject_cast<QVBoxLayout*>(window->layout());
        if (!layout) {
            layout = new QVBoxLayout(window);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(0);
        }
        layout->addWidget(root->GetWidget());
        root->GetWidget()->show();
        // Applied only when at least one dimension is positive.
        if (minInfo_.cx > 0 || minInfo_.cy > 0) window->setMinimumSize(minInfo_.cx, minInfo_.cy);
        // The layout's size rules, not the controls' natural sizes.
        layout->setSizeConstraint(QLayout::SetNoConstraint);
        // The frame is made once per manager, so a later AttachDialog keeps the first one.
        if (!frame_) frame_ = new WindowFrame(hwnd_, window, sizeBox_, roundCorner_);
        return true;
    });
}

CControlUI* CPaintManagerUI::FindControl(LPCTSTR name) const {
    return OnUiThreadOnly(
        [&]() -> CControlUI* { return root_ ? root_->FindNamed(name) : nullptr; });
}

// Rejects null and duplicates, so a notifier gets each message at most once, in registration
// order.
bool CPaintManagerUI::AddNotifier(INotifyUI* notifier) {
    if (!notifier ||
        std::find(notifiers_.begin(), notifiers_.end(), notifier) != notifiers_.end()) {
        return false;
    }
    notifiers_.push_back(notifier);
    return true;
}

bool CPaintManagerUI::RemoveNotifier(INotifyUI* notifier) {
    auto it = std::find(notifiers_.begin(), notifiers_.end(), notifier);
    if (it == notifiers_.end()) return false;
    notifiers_.erase(it);
    return true;
}

void CPaintManagerUI::SendNotify(CControlUI* control, LPCTSTR type, WPARAM wParam, LPARAM lParam) {
    // sVirtualWnd and dwTimestamp keep their defaults.
    TNotifyUI msg;
    msg.sType = type;
    msg.pSender = control;
    msg.wParam = wParam;
    msg.lParam = lParam;
    SendNotify(msg);
}

void CPaintManagerUI::SendNotify(TNotifyUI& msg) {
    OnUiThreadOnly([&] {
        QPoint cursor = QCursor::pos();
        msg.ptMouse = POINT{cursor.x(), cursor.y()};
        // A notifier may remove itself (or another) while handling the notification.
        const std::vector<INotifyUI*> notifiers = notifiers_;
        for (INotifyUI* notifier : notifiers) {
            // Each notifier in the snapshot is checked again against the live list, so one removed
            // during this send is skipped and one added waits for the next send.
            if (std::find(notifiers_.begin(), notifiers_.end(), notifier) != notifiers_.end()) {
                notifier->Notify(msg);
            }
        }
    });
}

void CPaintManagerUI::SetWindowAttribute(LPCTSTR name, LPCTSTR value) {
    // Names not listed here are ignored.
    if (NamesEqual(name, L"size")) {
        initSize_ = ParseSize(value);
    } else if (NamesEqual(name, L"caption")) {
        // "height", or a rectangle "l,t,r,height".
        RECT r = ParseSkinRect(QString::fromWCharArray(value ? value : L""));
        // Example: "30" gives left 30 and bottom 0, so 30; "0,0,0,40" gives 40; a negative result
        // becomes 0.
        captionHeight_ = std::max(0, r.bottom ? r.bottom : r.left);
    } else if (NamesEqual(name, L"roundcorner")) {
        roundCorner_ = ParseSize(value);
    } else if (NamesEqual(name, L"mininfo")) {
        minInfo_ = ParseSize(value);
    } else if (NamesEqual(name, L"sizebox")) {
        sizeBox_ = ParseSkinRect(QString::fromWCharArray(value ? value : L""));
    } else if (NamesEqual(name, L"title")) {
        SetWindowTextW(hwnd_, value);
    }
}

// Initialises the window system and the font on the UI thread, then stores the handle under the
// lock.
void CPaintManagerUI::SetInstance(HINSTANCE instance) {
    OnUiThreadOnly([&] {
        InitWindowSystem();
        EnsureDefaultFont();
    });
    std::lock_guard<std::mutex> guard(setup().lock);
    setup().instance = instance;
}

HINSTANCE CPaintManagerUI::GetInstance() {
    std::lock_guard<std::mutex> guard(setup().lock);
    return setup().instance;
}

HINSTANCE CPaintManagerUI::GetResourceDll() {
    return GetInstance();
}

CDuiString CPaintManagerUI::GetInstancePath() {
    std::error_code error;
    // Reads the procfs link to the running executable; when it cannot be read, the relative "./"
    // is returned.
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return CDuiString(L"./");
    QString folder = QString::fromStdString(exe.parent_path().string());
    // The trailing slash lets callers append file names directly.
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return CDuiString(folder.toStdWString());
}

void CPaintManagerUI::SetResourcePath(LPCTSTR path) {
    std::lock_guard<std::mutex> guard(setup().lock);
    setup().resourcePath = path;
    // Windows-style paths from the program: "\" separates, and the folder ends with one.
    setup().resourcePath.Replace(L"\\", L"/");
    // Example: "skin\main" becomes "skin/main/". An empty path stays empty, so skin names are then
    // read relative to the working folder.
    if (!setup().resourcePath.IsEmpty() &&
        setup().resourcePath[setup().resourcePath.GetLength() - 1] != L'/') {
        setup().resourcePath += L'/';
    }
}

CDuiString CPaintManagerUI::GetResourcePath() {
    std::lock_guard<std::mutex> guard(setup().lock);
    return setup().resourcePath;
}

void CPaintManagerUI::SetResourceType(int type) {
    std::lock_guard<std::mutex> guard(setup().lock);
    setup().resourceType = type;
}

int CPaintManagerUI::GetResourceType() {
    std::lock_guard<std::mutex> guard(setup().lock);
    return setup().resourceType;
}

void CPaintManagerUI::SetResourceZip(LPCTSTR zip, bool) {
    std::lock_guard<std::mutex> guard(setup().lock);
    setup().resourceZip = zip;
}

void CPaintManagerUI::SetResourceZip(const void*, unsigned int) {}

CDuiString CPaintManagerUI::GetResourceZip() {
    std::lock_guard<std::mutex> guard(setup().lock);
    return setup().resourceZip;
}

void CPaintManagerUI::MessageLoop() {
    RunUntilQuitMessage();
    // Controls let go of their widgets later; let go of those now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Flushes pending widget deletions, then empties the resource manager's maps; the application font
// and style sheet already set stay as they are.
void CPaintManagerUI::Term() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    CResourceManager::GetInstance().ResetResourceMap();
}

// Looks only at direct children of the window's widget and takes the first whose control has no
// parent as the root. Null when there is no widget or no such child.
CControlUI* FindControlInWindow(HWND hwnd, LPCTSTR name) {
    return OnUiThreadOnly([&]() -> CControlUI* {
        QWidget* window = WindowWidget(hwnd);
        if (!window) return nullptr;
        // The root control's widget sits right in the window; owned windows (dialogs, menus)
        // may be Qt children of it too, with trees of their own.
        for (QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            CControlUI* control = ControlOfWidget(child);
            // The window() test skips owned windows that are Qt children here but top-level
            // windows themselves.
            if (control && !control->GetParent() && child->window() == window)
                return control->FindNamed(name);
        }
        return nullptr;
    });
}
