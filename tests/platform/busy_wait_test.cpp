/*
 * Checks that RunWhileBusy runs its work on another thread and keeps the Qt event loop turning
 * until that work ends. While it waits, IsBusy is true and a busy override cursor is set, and both
 * are gone once it returns. A repeating timer samples this state from inside the loop while the
 * work sleeps.
 */
#include "platform/busy_wait.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>

#include "gui_test.h"
#include "platform/ui_thread.h"

namespace {

using namespace std::chrono_literals;

// (User input cannot be injected asynchronously offscreen, so that it is left out is a property
// of the loop's flags, not of this test.)
TEST(BusyWaitTest, WorkRunsOffTheUiThreadWhileTheLoopGoesOnAndShowsItIsBusy) {
    EnsureGuiApp();
    int ticks = 0;
    bool busyCursor = false;
    bool busyFlag = false;
    QTimer timer;
    timer.setInterval(10);
    // Each tick overwrites the samples, so the checks below see the state from the last tick
    // before the work ended.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        busyFlag = IsBusy();
        const QCursor* cursor = QApplication::overrideCursor();
        busyCursor = cursor && cursor->shape() == Qt::BusyCursor;
    });
    timer.start();

    bool onUiThread = true;
    std::atomic<bool> finished = false;
    RunWhileBusy([&] {
        onUiThread = IsUiThread();
        std::this_thread::sleep_for(200ms);
        finished = true;
    });
    timer.stop();
    EXPECT_FALSE(onUiThread);
    EXPECT_TRUE(finished) << "returned before the work was done";
    // 200 ms of sleep at a 10 ms interval leaves room for about 20 ticks; 5 is a loose floor.
    EXPECT_GE(ticks, 5) << "the event loop stood still";
    EXPECT_TRUE(busyFlag);
    EXPECT_TRUE(busyCursor);
    EXPECT_FALSE(IsBusy());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(BusyWaitTest, WorkThatEndsAtOnceStillReturns) {
    EnsureGuiApp();
    int runs = 0;
    // Work that ends before the wait starts must not leave it hanging; each of the twenty runs has
    // to return.
    for (int i = 0; i < 20; ++i) RunWhileBusy([&runs] { ++runs; });
    EXPECT_EQ(runs, 20);
}

}  // namespace
