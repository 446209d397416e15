#include "platform/modal_loop.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <map>

#include "platform/ui_thread.h"
#include "platform/window_internal.h"

using namespace platform_detail;

namespace {

constexpr qint64 kExposeWaitMs = 500;

// UI thread only. Loops nest: each waits for its own window.
std::multimap<HWND, QEventLoop*>& modalLoops() {
    static auto* loops = new std::multimap<HWND, QEventLoop*>;
    return *loops;
}

// A window shown a moment ago may not be mapped by the window manager yet. Hidden and shown
// again before that, it can stay unmapped for good under some window managers (openbox, under
// load): the dialog would never appear while its loop blocks the owner. So wait, without user
// input and for a bounded time, until it is on the screen.
void WaitUntilExposed(QWidget* widget) {
    // Without a window manager (offscreen) there is nobody to wait for.
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) return;
    QPointer<QWindow> handle = widget->windowHandle();
    if (!handle || handle->isExposed()) return;
    QElapsedTimer waited;
    waited.start();
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!handle || handle->isExposed() || waited.hasExpired(kExposeWaitMs)) loop.quit();
    });
    poll.start(5);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void SetModality(Window* window, Qt::WindowModality modality) {
    QWidget* widget = window->widget;
    if (widget->windowModality() == modality) return;
    // Qt takes a new modality only when the widget is shown again; the window itself stays
    // shown, so the shadow and the program hear nothing of it.
    bool visible = widget->isVisible();
    ++window->quiet;
    if (visible) widget->hide();
    widget->setWindowModality(modality);
    if (visible) widget->show();
    --window->quiet;
}

}  // namespace

void RunModalLoop(HWND hwnd) {
    OnUiThreadOnly([hwnd] {
        Window* window = FindWindowRecord(hwnd);
        if (!window) return;
        const Qt::WindowModality modality = window->owner ? Qt::WindowModal : Qt::NonModal;
        if (window->widget->isVisible() && window->widget->windowModality() != modality) {
            WaitUntilExposed(window->widget);
            // The wait ran the event loop: the window may have been closed meanwhile.
            if (!(window = FindWindowRecord(hwnd))) return;
        }
        SetModality(window, modality);
        if (!window->widget->isVisible())
            ShowWindow(hwnd, SW_SHOWNORMAL);
        else
            SetForegroundWindow(hwnd);
        if (!FindWindowRecord(hwnd)) return;
        QEventLoop loop;
        auto entry = modalLoops().emplace(hwnd, &loop);
        loop.exec(QEventLoop::DialogExec);
        for (auto it = modalLoops().begin(); it != modalLoops().end(); ++it) {
            if (it == entry) {
                modalLoops().erase(it);
                break;
            }
        }
    });
}

namespace platform_detail {

void NotifyModalLoopsOfDestruction(HWND hwnd) {
    auto range = modalLoops().equal_range(hwnd);
    for (auto it = range.first; it != range.second; ++it) it->second->quit();
}

}  // namespace platform_detail
