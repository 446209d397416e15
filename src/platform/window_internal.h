// What the window functions share inside the platform layer: the window record behind a handle
// and the Qt widget that is the real window. UI thread only.
#pragma once

#include <QImage>
#include <QPoint>
#include <QSize>
#include <QWidget>
#include <map>
#include <memory>
#include <string>

#include "platform/window.h"

namespace platform_detail {

class HostWidget;

struct Window {
    HWND hwnd = nullptr;
    HWND owner = nullptr;
    HostWidget* widget = nullptr;  // deleted later than the record, see DestroyWindow
    std::map<std::wstring, HANDLE> props;
    std::unique_ptr<HRGN__> region;
    std::map<UINT_PTR, class QTimer*> timers;
    QImage layeredImage;  // what a WS_EX_LAYERED window shows
    class QTimer* settleTimer = nullptr;
    bool created = false;  // WM_CREATE sent: from here on events become messages
    bool destroying = false;
    int quiet = 0;  // > 0 while the layer hides and shows the widget itself
    WPARAM lastSizeKind = ~WPARAM(0);
    QSize lastSize{-1, -1};
    QPoint lastPos{-100000, -100000};
    unsigned long long activationSerial = 0;
};

class HostWidget final : public QWidget {
  public:
    HostWidget(Window* window, QWidget* parent);
    // The record is gone; the widget only waits for its deferred deletion.
    void Detach() { window_ = nullptr; }

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    Window* window_;
};

Window* FindWindowRecord(HWND hwnd);
// Sends a message produced by the real window, unless the window is not created yet.
LRESULT Deliver(Window* window, UINT message, WPARAM wParam, LPARAM lParam);
// WM_SIZE / WM_MOVE when the size, state or position differs from what was last reported.
void ReportSize(Window* window);
void ReportMove(Window* window);
// Recomputes the Qt window flags from the styles; re-shows the widget quietly when needed.
void ApplyStyles(Window* window);
// Ends the modal loops that wait for this window (modal_loop.cpp).
void NotifyModalLoopsOfDestruction(HWND hwnd);

}  // namespace platform_detail
