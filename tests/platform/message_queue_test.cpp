#include "platform/message_queue.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

std::vector<MSG>* g_seen = nullptr;

LRESULT RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (g_seen) g_seen->push_back(MSG{hwnd, message, wParam, lParam});
    return 7;
}

WNDPROC g_chained = nullptr;
LRESULT SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return 100 + CallWindowProcW(g_chained, hwnd, message, wParam, lParam);
}

void DrainQueue() {
    MSG msg;
    while (PeekMessageW(&msg)) DispatchMessageW(&msg);
}

class MessageQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        DrainQueue();
        g_seen = &seen;
    }
    void TearDown() override {
        DrainQueue();
        g_seen = nullptr;
    }
    std::vector<MSG> seen;
};

TEST_F(MessageQueueTest, PostsFromManyThreadsArriveInEachThreadsOrder) {
    HWND hwnd = CreateWindowHandle(RecordingProc);
    constexpr int kThreads = 4, kPerThread = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([=] {
            for (int i = 0; i < kPerThread; ++i) PostMessageW(hwnd, WM_USER + t, i, 0);
        });
    }
    for (auto& th : threads) th.join();
    DrainQueue();
    ASSERT_EQ(seen.size(), size_t(kThreads * kPerThread));
    std::vector<WPARAM> next(kThreads, 0);
    for (const MSG& m : seen) {
        int t = int(m.message - WM_USER);
        EXPECT_EQ(m.wParam, next[t]++) << "thread " << t;
    }
    DestroyWindowHandle(hwnd);
}

TEST_F(MessageQueueTest, GoneWindowsRefusePostsAndDropQueuedMessages) {
    HWND hwnd = CreateWindowHandle(RecordingProc);
    EXPECT_TRUE(PostMessageW(hwnd, WM_USER, 1, 0));
    DestroyWindowHandle(hwnd);
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_FALSE(PostMessageW(hwnd, WM_USER, 2, 0));
    DrainQueue();
    EXPECT_TRUE(seen.empty());
    // A new window never takes over an old handle.
    HWND other = CreateWindowHandle(RecordingProc);
    EXPECT_NE(other, hwnd);
    DestroyWindowHandle(other);
}

TEST_F(MessageQueueTest, ReplacedProcedureCanChainToTheSavedOne) {
    HWND hwnd = CreateWindowHandle(RecordingProc);
    g_chained = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SubclassProc)));
    EXPECT_EQ(g_chained, RecordingProc);
    EXPECT_EQ(SendMessageW(hwnd, WM_USER, 0, 0), 107);
    EXPECT_EQ(seen.size(), 1u);
    DestroyWindowHandle(hwnd);
}

TEST_F(MessageQueueTest, QuitEndsTheLoopAndTimeoutsReturnEmpty) {
    MSG msg;
    EXPECT_FALSE(GetMessageTimeout(&msg, 10));
    HWND hwnd = CreateWindowHandle(RecordingProc);
    std::thread poster([hwnd] {
        PostMessageW(hwnd, WM_USER, 5, 0);
        PostQuitMessage(3);
    });
    int dispatched = 0;
    while (GetMessageW(&msg)) {
        DispatchMessageW(&msg);
        ++dispatched;
    }
    poster.join();
    EXPECT_EQ(dispatched, 1);
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 3u);
    DestroyWindowHandle(hwnd);
}

}  // namespace
