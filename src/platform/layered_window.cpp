/*
 * Supports per-pixel-alpha windows in two ways. IsLayeredWindowSupported decides from the Qt
 * platform name whether the platform can composite them; on X11 it asks the X server whether a
 * compositing manager owns its selection. UpdateLayeredWindow checks the size before moving to the
 * UI thread. It then copies the caller's bottom-up pixel buffer into a QImage stored on the window
 * record, and moves, resizes and repaints the widget.
 */
#include "platform/layered_window.h"

#include <QGuiApplication>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/ui_thread.h"
#include "platform/window.h"
#include "platform/window_internal.h"

#if PALOMARIX_HAVE_XCB
#include <xcb/xcb.h>
#endif

using namespace platform_detail;

namespace {

// The largest accepted width or height; larger sizes are refused before any image is allocated.
constexpr LONG kMaxSide = 32767;

#if PALOMARIX_HAVE_XCB
// A compositing manager owns the selection _NET_WM_CM_S<screen> of the screen it manages.
bool X11CompositorRunning() {
    auto* x11 = qApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) return false;
    // For example, DISPLAY ":0.1" gives screen 1, while ":0" has no dot after the colon and keeps
    // screen 0.
    int screen = 0;
    if (const char* display = std::getenv("DISPLAY")) {
        if (const char* dot = std::strrchr(display, '.'); dot && std::strchr(display, ':') < dot) {
            screen = std::atoi(dot + 1);
        }
    }
    std::string name = "_NET_WM_CM_S" + std::to_string(screen);
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 1, static_cast<uint16_t>(name.size()), name.c_str()), nullptr);
    if (!atom) return false;
    bool owned = false;
    if (atom->atom != XCB_ATOM_NONE) {
        xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
            connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
        owned = owner && owner->owner != XCB_WINDOW_NONE;
        // Each xcb reply is malloc'd and belongs to the caller; free also accepts the null of a
        // failed request.
        std::free(owner);
    }
    std::free(atom);
    return owned;
}
#else
bool X11CompositorRunning() {
    return false;
}
#endif

}  // namespace

bool IsLayeredWindowSupported() {
    return OnUiThreadOnly([]() -> bool {
        if (!qGuiApp) return false;
        const QString platform = QGuiApplication::platformName();
        if (platform == QLatin1String("offscreen") ||
            platform.startsWith(QLatin1String("wayland"))) {
            return true;
        }
        if (platform == QLatin1String("xcb")) return X11CompositorRunning();
        return false;
    });
}

BOOL UpdateLayeredWindow(HWND hwnd, const POINT* screenPos, const SIZE* size, const DWORD* pixels) {
    if (!size || !pixels || size->cx <= 0 || size->cy <= 0 || size->cx > kMaxSide ||
        size->cy > kMaxSide) {
        return FALSE;
    }
    return OnUiThreadOnly([&]() -> BOOL {
        Window* window = FindWindowRecord(hwnd);
        // Only a window whose extended style has WS_EX_LAYERED takes an image; any other gets
        // FALSE.
        if (!window || !(GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_LAYERED)) return FALSE;
        const int width = size->cx, height = size->cy;
        QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
        // A null image means Qt could not allocate width times height pixels.
        if (image.isNull()) return FALSE;
        // Format_ARGB32_Premultiplied holds each pixel as one native 32-bit 0xAARRGGBB value,
        // the layout of the caller's values; only the row order differs.
        const size_t rowBytes = static_cast<size_t>(width) * sizeof(DWORD);
        for (int row = 0; row < height; ++row) {
            // Rows are flipped: with height 3, image row 0 takes source row 2 and image row 2
            // takes source row 0.
            std::memcpy(image.scanLine(row),
                        pixels + static_cast<size_t>(height - 1 - row) * static_cast<size_t>(width),
                        rowBytes);
        }
        window->layeredImage = std::move(image);
        if (screenPos) window->widget->move(screenPos->x, screenPos->y);
        window->widget->resize(width, height);
        window->widget->update();
        return TRUE;
    });
}
