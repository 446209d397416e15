/*
 * Implements EnumWindows over this layer's top-level widgets: their handles are collected on the
 * UI thread, and then the callback runs for each handle in that order.
 */
#include "platform/window_enum.h"

#include <QApplication>
#include <QWidget>
#include <vector>

#include "platform/ui_thread.h"
#include "platform/window_widget.h"

BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam) {
    if (!proc) return FALSE;
    // The list is taken first: the callback may create or destroy windows.
    const std::vector<HWND> windows = OnUiThreadOnly([] {
        std::vector<HWND> handles;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (HWND hwnd = WindowFromWidget(widget)) handles.push_back(hwnd);
        }
        return handles;
    });
    for (HWND hwnd : windows) {
        // A window destroyed by an earlier callback fails IsWindow and is skipped, and a window
        // created during the walk is never visited.
        if (IsWindow(hwnd) && !proc(hwnd, lParam)) return FALSE;
    }
    return TRUE;
}
