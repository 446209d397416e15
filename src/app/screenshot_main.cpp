// palomarix-screenshot NAME OUT.png: renders one of the program's windows, as a desktop would
// show it (rounded corners, shadow), into a PNG. Runs offscreen; no display is needed.
#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/screenshot_windows.h"
#include "dialogs/wnd_shadow.h"
#include "platform/window_widget.h"
#include "ui/ui.h"

namespace {

// Space around the windows, so that shadows show, and the desktop colour behind them.
constexpr int kMargin = 28;
// Fills every canvas pixel that no window covers, the margin included.
const QColor kDesktop(0xE9, 0xEC, 0xF1);

// Lets a local event loop run for `ms` milliseconds, so the new windows lay out and paint before
// they are grabbed.
void SettleFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The clip outline in window coordinates is the window region's rectangles when a region is set,
// else the whole rectangle, so parts outside a rounded region show what lies beneath.
QPainterPath RegionPath(HWND hwnd, const QRect& bounds) {
    QPainterPath path;
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    if (GetWindowRgn(hwnd, region) == RGN_ERROR) {
        path.addRect(bounds);
    } else {
        // Rectangles are added one by one; simplified() joins them into one outline without
        // overlaps.
        for (const RECT& r : region->rects)
            path.addRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
    }
    DeleteRgn(region);
    return path.simplified();
}

// The program's shown windows, in the order they were made: owned windows (a shadow) above
// their owners.
QImage Compose() {
    std::vector<std::pair<HWND, QWidget*>> shown;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        HWND hwnd = WindowFromWidget(widget);
        if (hwnd && widget->isVisible()) shown.emplace_back(hwnd, widget);
    }
    // Pairs sort by handle first, and the loop below paints in this order, so later entries end up
    // over earlier ones.
    std::sort(shown.begin(), shown.end());
    QRect bounds;
    for (auto& [hwnd, widget] : shown) bounds |= widget->frameGeometry();
    // Bounds is the union of the frames widened by the margin: frames spanning 0..500 by 0..300
    // give a 556 by 356 canvas starting at -28,-28.
    bounds.adjust(-kMargin, -kMargin, kMargin, kMargin);
    QImage canvas(bounds.size(), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(kDesktop);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    for (auto& [hwnd, widget] : shown) {
        // A window at 100,50 with bounds starting at -28,-28 is painted at 128,78.
        QPoint at = widget->geometry().topLeft() - bounds.topLeft();
        painter.save();
        painter.translate(at);
        painter.setClipPath(RegionPath(hwnd, widget->rect()));
        painter.drawPixmap(0, 0, widget->grab());
        painter.restore();
    }
    return canvas;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s NAME OUT.png\n", argv[0]);
        return 2;
    }
    // The offscreen platform is set only when the caller chose none, so a display can still be
    // used on request.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    CPaintManagerUI::SetInstance(nullptr);
    CWndShadow::InitShadowClass(nullptr);
    CPaintManagerUI::SetResourcePath(CPaintManagerUI::GetInstancePath() + L"skin/");
    // Exit status 1 marks a failure to load, create or write; 2 marks a wrong argument count or an
    // unknown name.
    if (!CResourceManager::GetInstance().LoadResource(L"res.xml")) return 1;

    const ScreenshotWindow* window = FindScreenshotWindow(argv[1]);
    if (!window) {
        std::fprintf(stderr, "unknown window %s (known: %s)\n", argv[1], ScreenshotWindowNames());
        return 2;
    }
    HWND hwnd = window->open();
    if (!hwnd) {
        std::fprintf(stderr, "%s could not be created\n", argv[1]);
        return 1;
    }
    SettleFor(400);
    if (!Compose().save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    DestroyWindow(hwnd);
    return 0;
}
