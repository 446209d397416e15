#include "platform/modal_loop.h"

#include <QEventLoop>
#include <map>

#include "platform/ui_thread.h"
#include "platform/window_internal.h"

using namespace platform_detail;

namespace {

// UI thread only. Loops nest: each waits for its own window.
std::multimap<HWND, QEventLoop*>& modalLoops() {
    static auto* loops = new std::multimap<HWND, QEventLoop*>;
    return *loops;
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
        SetModality(window, window->owner ? Qt::WindowModal : Qt::NonModal);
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
