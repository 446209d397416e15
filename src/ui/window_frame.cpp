/*
 * Draws the skin window's one-pixel border and lets the window's edges resize it, as a child
 * widget that covers the whole window but is masked down to a strip along its edges. The event
 * filter on the window calls Place again whenever the window resizes, changes state, is shown or
 * gains a child, so the strip keeps matching the window and stays above the layout. A left press
 * inside the resize margin starts a system resize. Failing that, the press point and window
 * geometry are recorded, and mouse moves resize the window from them until the button is released.
 */
#include "ui/window_frame.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QWindow>
#include <algorithm>

#include "ui/resource_manager.h"

namespace {

// Used when the skin names no "window-border" colour.
constexpr QRgb kDefaultBorder = 0xFFB8BDC6;

// Two edges meeting at a corner get a diagonal cursor, one edge a straight one, none the arrow:
// left and top together give SizeFDiagCursor.
Qt::CursorShape CursorFor(Qt::Edges edges) {
    const bool left = edges & Qt::LeftEdge, right = edges & Qt::RightEdge;
    const bool top = edges & Qt::TopEdge, bottom = edges & Qt::BottomEdge;
    if ((left && top) || (right && bottom)) return Qt::SizeFDiagCursor;
    if ((right && top) || (left && bottom)) return Qt::SizeBDiagCursor;
    if (left || right) return Qt::SizeHorCursor;
    if (top || bottom) return Qt::SizeVerCursor;
    return Qt::ArrowCursor;
}

}  // namespace

WindowFrame::WindowFrame(HWND hwnd, QWidget* window, RECT sizebox, SIZE corner)
    : QWidget(window), hwnd_(hwnd), window_(window), sizebox_(sizebox), corner_(corner) {
    setObjectName(QStringLiteral("windowFrame"));
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    window->installEventFilter(this);
    Place();
}

bool WindowFrame::Resizable() const {
    const DWORD style = static_cast<DWORD>(GetWindowLongW(hwnd_, GWL_STYLE));
    // The sizing frame comes from the window's own style; a maximised or full-screen window has no
    // edges to drag.
    return (style & WS_THICKFRAME) && !window_->isMaximized() && !window_->isFullScreen();
}

bool WindowFrame::ShowsBorder() const {
    // No border while maximised or full screen, or while HasShownLayeredWindow reports true for
    // the window.
    return !window_->isMaximized() && !window_->isFullScreen() && !HasShownLayeredWindow(hwnd_);
}

Qt::Edges WindowFrame::ResizeEdgesAt(QPoint pos) const {
    Qt::Edges edges;
    if (!Resizable()) return edges;
    const int width = window_->width(), height = window_->height();
    // The margins are measured from each side, so a corner point gets two edges: with width 400
    // and a right margin of 4, x from 396 up is the right edge.
    if (pos.x() < sizebox_.left) edges |= Qt::LeftEdge;
    if (pos.x() >= width - sizebox_.right) edges |= Qt::RightEdge;
    if (pos.y() < sizebox_.top) edges |= Qt::TopEdge;
    if (pos.y() >= height - sizebox_.bottom) edges |= Qt::BottomEdge;
    return edges;
}

void WindowFrame::Place() {
    const bool plain = window_->isMaximized() || window_->isFullScreen();
    if (plain) {
        hide();
        return;
    }
    const QRect area = window_->rect();
    setGeometry(area);
    // The border's pixel on every side; the resize margin where the window can be resized.
    const bool resizable = Resizable();
    // The strip is at least one pixel wide on each side, leaving room for the border even when the
    // window cannot be resized; with a resizable sizebox of 4 it is 4 pixels wide.
    const int left = std::max(1, resizable ? static_cast<int>(sizebox_.left) : 0);
    const int top = std::max(1, resizable ? static_cast<int>(sizebox_.top) : 0);
    const int right = std::max(1, resizable ? static_cast<int>(sizebox_.right) : 0);
    const int bottom = std::max(1, resizable ? static_cast<int>(sizebox_.bottom) : 0);
    // The mask is a ring, the whole rectangle minus its inside, so clicks inside the ring reach
    // the layout below and never the frame.
    setMask(QRegion(area) - QRegion(area.adjusted(left, top, -right, -bottom)));
    show();
    // Raising again keeps the frame above controls that were added after it.
    raise();
}

bool WindowFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_) {
        switch (event->type()) {
            case QEvent::Resize:
            case QEvent::WindowStateChange:
            case QEvent::Show:
            // A child added later would be stacked above the frame and cover its edges.
            case QEvent::ChildAdded:
                Place();
                break;
            default:
                break;
        }
    }
    // Always false: the window still gets every event it is watched for.
    return false;
}

void WindowFrame::paintEvent(QPaintEvent*) {
    if (!ShowsBorder()) return;
    QPainter painter(this);
    const QColor color = CResourceManager::GetInstance()
                             .GetColor(QStringLiteral("window-border"))
                             .value_or(QColor::fromRgba(kDefaultBorder));
    painter.setPen(QPen(color, 1));
    painter.setBrush(Qt::NoBrush);
    if (corner_.cx > 0 && corner_.cy > 0) {
        // The window's region cuts its corners along the same ellipse.
        painter.setRenderHint(QPainter::Antialiasing);
        // The radii are half the ellipse sizes that the window region is cut with, and the
        // half-pixel inset centres the one-pixel pen on the outermost pixels.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), corner_.cx / 2.0,
                                corner_.cy / 2.0);
    } else {
        // The rectangle is shrunk by one because a one-pixel outline of the full rectangle would
        // draw its right and bottom lines just outside the widget.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void WindowFrame::mousePressEvent(QMouseEvent* event) {
    const Qt::Edges edges = ResizeEdgesAt(event->position().toPoint());
    // A press with another button, or outside the margin, is passed on to the window, which is the
    // frame's parent.
    if (event->button() != Qt::LeftButton || !edges) {
        event->ignore();  // the window below takes it (a caption drag, say)
        return;
    }
    QWindow* handle = window_->windowHandle();
    // When the window manager takes over the resize, it tracks the drag itself and no state is
    // kept here.
    if (handle && handle->startSystemResize(edges)) return;
    dragEdges_ = edges;
    pressGlobal_ = event->globalPosition().toPoint();
    pressGeometry_ = window_->geometry();
}

void WindowFrame::mouseMoveEvent(QMouseEvent* event) {
    if (!dragEdges_) {
        setCursor(CursorFor(ResizeEdgesAt(event->position().toPoint())));
        event->ignore();
        return;
    }
    const QPoint moved = event->globalPosition().toPoint() - pressGlobal_;
    // The least size is at least 1x1, so no drag can give the window a zero or negative size.
    const QSize least = window_->minimumSize().expandedTo(QSize(1, 1));
    QRect wanted = pressGeometry_;
    if (dragEdges_ & Qt::LeftEdge)
        wanted.setLeft(std::min(wanted.left() + moved.x(), wanted.right() + 1 - least.width()));
    if (dragEdges_ & Qt::RightEdge)
        wanted.setRight(std::max(wanted.right() + moved.x(), wanted.left() + least.width() - 1));
    if (dragEdges_ & Qt::TopEdge)
        wanted.setTop(std::min(wanted.top() + moved.y(), wanted.bottom() + 1 - least.height()));
    if (dragEdges_ & Qt::BottomEdge)
        wanted.setBottom(std::max(wanted.bottom() + moved.y(), wanted.top() + least.height() - 1));
    // The whole geometry is set from the geometry at the press, not from the previous move, so
    // rounding errors never add up during a drag.
    window_->setGeometry(wanted);
}

void WindowFrame::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragEdges_) {
        event->ignore();
        return;
    }
    // With no edges held, later moves go back to only updating the cursor.
    dragEdges_ = {};
}
