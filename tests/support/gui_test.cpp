#include "gui_test.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "platform/window.h"

void EnsureGuiApp() {
    InitWindowSystem();
}

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

void RunEventsFor(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

void ClickWidget(QWidget* widget, QPoint pos) {
    ASSERT_NE(widget, nullptr);
    QWidget* window = widget->window();
    ASSERT_NE(window->windowHandle(), nullptr) << "the window is not shown";
    if (pos.x() < 0) pos = widget->rect().center();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      widget->mapTo(window, pos));
}

ModalWatchdog::ModalWatchdog(int deadlineMs) {
    auto* timer = new QTimer(this);
    timer->setInterval(deadlineMs);
    QObject::connect(timer, &QTimer::timeout, this, [this] { Fire(); });
    timer->start();
}

ModalWatchdog::~ModalWatchdog() = default;

void ModalWatchdog::Fire() {
    bool closed = false;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible()) {
            widget->close();
            closed = true;
        }
    }
    if (closed) ADD_FAILURE() << "a window was still open: the watchdog closed it";
}
