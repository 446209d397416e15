// The edge of a skin window, which has no frame from the window manager: a one-pixel border in
// the skin's "window-border" colour (unless a drop shadow outlines the window already) and, for
// a window with a sizing frame (WS_THICKFRAME) and a layout "sizebox", a margin along its edges
// that resizes it. Neither is there while the window is maximised.
//
// The frame is a see-through widget over the layout that exists only along the edges, so the
// controls below keep every click elsewhere. Resizing goes through the window manager
// (QWindow::startSystemResize) where it can, by hand otherwise. UI thread only.
#pragma once

#include <QPoint>
#include <QRect>
#include <QWidget>

#include "platform/window.h"

class WindowFrame final : public QWidget {
  public:
    // sizebox: the resize margin on each side (left, top, right, bottom), 0 for none.
    // corner: the window's corner ellipse (the border follows it), 0 for square corners.
    WindowFrame(HWND hwnd, QWidget* window, RECT sizebox, SIZE corner);

    // The edges a point of the window (in its coordinates) would resize; none outside the margin
    // or when the window cannot be resized now.
    Qt::Edges ResizeEdgesAt(QPoint pos) const;
    bool ShowsBorder() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    bool Resizable() const;
    // Follows the window's size and state: covers it, keeps only its edges, stays on top.
    void Place();

    HWND hwnd_;
    QWidget* window_;
    RECT sizebox_;
    SIZE corner_;
    // Resizing by hand: the edges held, where the press was and the window's frame then.
    Qt::Edges dragEdges_;
    QPoint pressGlobal_;
    QRect pressGeometry_;
};
