/*
 * Exercises the calls that move work to the UI thread and the calls that stop and restart them. A
 * posted function runs later on the UI thread. A waiting call runs there and returns true, or
 * rethrows what the function threw, and made on the UI thread itself it runs at once. After the
 * quit message or EndUiThreadCalls, waiting workers get false until ResumeUiThreadCalls. TearDown
 * resumes calls so a test that ends them cannot spoil the next.
 */
#include "platform/ui_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "gui_test.h"
#include "platform/qt_message_pump.h"
#include "platform/window.h"

namespace {

class UiThreadTest : public ::testing::Test {
  protected:
    void SetUp() override { EnsureGuiApp(); }
    void TearDown() override { ResumeUiThreadCalls(); }
};

TEST_F(UiThreadTest, APostedFunctionRunsLaterOnTheUiThread) {
    std::atomic<int> ranOnUiThread{0};
    // Adding 1 on the UI thread and 100 anywhere else makes a wrong thread show in the total; two
    // correct runs give exactly 2.
    RunOnUiThread([&] { ranOnUiThread += IsUiThread() ? 1 : 100; });
    EXPECT_EQ(ranOnUiThread.load(), 0) << "posted from the UI thread, it waits for the loop";
    std::thread worker([&] { RunOnUiThread([&] { ranOnUiThread += IsUiThread() ? 1 : 100; }); });
    worker.join();  // returned without the UI thread's help
    ASSERT_TRUE(WaitUntil([&] { return ranOnUiThread.load() >= 2; }));
    // A further 20 ms lets an extra or repeated run show up before the total is checked.
    RunEventsFor(20);
    EXPECT_EQ(ranOnUiThread.load(), 2);
}

TEST_F(UiThreadTest, WaitingCallsFromSeveralThreadsAllRunOnTheUiThread) {
    // 4 threads of 50 calls each must bring count to exactly 200, with no call run off the UI
    // thread and none failing.
    constexpr int kThreads = 4, kCalls = 50;
    int count = 0;  // only the UI thread touches it
    std::atomic<int> offUiThread{0}, failed{0}, finished{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([&] {
            for (int i = 0; i < kCalls; ++i) {
                if (!RunOnUiThreadAndWait([&] {
                        if (!IsUiThread()) ++offUiThread;
                        ++count;
                    })) {
                    ++failed;
                }
            }
            ++finished;
        });
    }
    // The workers are joined only after all of them report finished, with a 20-second limit for
    // the 200 calls.
    ASSERT_TRUE(WaitUntil([&] { return finished.load() == kThreads; }, 20000));
    for (auto& worker : workers) worker.join();
    EXPECT_EQ(count, kThreads * kCalls);
    EXPECT_EQ(offUiThread.load(), 0);
    EXPECT_EQ(failed.load(), 0);
}

TEST_F(UiThreadTest, OnTheUiThreadAWaitingCallRunsAtOnce) {
    bool ran = false;
    // If a call on the UI thread were queued instead of run, the inner call would wait on the loop
    // that is busy running the outer one.
    EXPECT_TRUE(RunOnUiThreadAndWait([&] {
        // Nested, as a dialog opened from a dialog would.
        EXPECT_TRUE(RunOnUiThreadAndWait([&] { ran = true; }));
    }));
    EXPECT_TRUE(ran);
}

TEST_F(UiThreadTest, AnExceptionReachesTheWaitingCaller) {
    std::atomic<bool> thrown{false};
    std::thread worker([&] {
        // The exception thrown inside the call comes out of RunOnUiThreadAndWait in the worker.
        EXPECT_THROW(RunOnUiThreadAndWait([] { throw std::runtime_error("x"); }),
                     std::runtime_error);
        thrown = true;
    });
    ASSERT_TRUE(WaitUntil([&] { return thrown.load(); }));
    worker.join();
}

TEST_F(UiThreadTest, TheQuitMessageReleasesAWaitingWorkerWithoutRunningItsCall) {
    // The UI thread's loop ends at the quit message; a worker asking for a dialog then (the
    // upgrade check at start, say) gets false instead of waiting for ever.
    PostQuitMessage(0);
    std::atomic<bool> ran{false}, returned{false}, result{true};
    std::thread worker([&] {
        result = RunOnUiThreadAndWait([&] { ran = true; });
        returned = true;
    });
    RunUntilQuitMessage();
    // Polls for up to 500 × 10 ms, five seconds.
    for (int i = 0; i < 500 && !returned; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(returned.load()) << "the worker still waits for a loop that has ended";
    worker.join();
    EXPECT_FALSE(result.load());
    // Later calls fail at once, and whatever was queued never runs.
    std::thread late([&] { EXPECT_FALSE(RunOnUiThreadAndWait([&] { ran = true; })); });
    late.join();
    RunEventsFor(20);
    EXPECT_FALSE(ran.load());
    // A new loop carries calls again.
    ResumeUiThreadCalls();
    std::thread again([&] { EXPECT_TRUE(RunOnUiThreadAndWait([&] { ran = true; })); });
    ASSERT_TRUE(WaitUntil([&] { return ran.load(); }));
    again.join();
}

TEST_F(UiThreadTest, AWorkerBlockedWhileTheApplicationEndsIsReleased) {
    // EndUiThreadCalls is what the quit message does; here the UI thread is busy elsewhere and
    // never runs the call.
    std::atomic<bool> returned{false}, result{true};
    std::thread worker([&] {
        result = RunOnUiThreadAndWait([] {});
        returned = true;
    });
    // The 50 ms pause shows the worker is blocked, since nothing runs its call.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(returned.load());
    EndUiThreadCalls();
    worker.join();
    EXPECT_FALSE(result.load());
}

#if !defined(NDEBUG) || defined(PALOMARIX_CHECK_UI_THREAD)
TEST_F(UiThreadTest, AWindowUsedFromAnotherThreadEndsTheProgram) {
    // The threadsafe style runs the death test in a freshly started copy of the test program,
    // which this test needs as it uses threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    WNDCLASSEXW wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"UiThreadTestWindow";
    RegisterClassExW(&wc);
    HWND hwnd = CreateWindowExW(0, L"UiThreadTestWindow", L"t", WS_POPUP, 0, 0, 100, 100, nullptr,
                                nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    EXPECT_DEATH(
        {
            std::thread worker([hwnd] { ShowWindow(hwnd, SW_SHOW); });
            worker.join();
        },
        "ShowWindow was called off the UI thread");
    DestroyWindow(hwnd);
}
#endif

}  // namespace
