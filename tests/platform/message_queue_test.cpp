/*
 * Tests the message queue: windows made by CreateWindowHandle get posted and sent messages through
 * their procedure, and each posting thread's order is kept. Destroyed windows refuse posts and
 * drop their queued messages, and SetMessageDisposer lets a message type free its payload when
 * dropped. RecordingProc logs through g_seen and RecordDisposal through g_disposed. The fixture
 * points both at its members and drains the queue around each test.
 */
#include "platform/message_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace {

// Null outside a fixture; RecordingProc then still answers but records nothing.
std::vector<MSG>* g_seen = nullptr;

LRESULT RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (g_seen) g_seen->push_back(MSG{hwnd, message, wParam, lParam});
    // 7 is a marker return, so a chained call's result can be checked.
    return 7;
}

WNDPROC g_chained = nullptr;
LRESULT SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Adds 100 to the saved procedure's result, so SendMessageW yields 107 when the chain reaches
    // RecordingProc.
    return 100 + CallWindowProcW(g_chained, hwnd, message, wParam, lParam);
}

// Messages that carry something to free: the disposer records what it was handed.
constexpr UINT kOwning = WM_USER + 50;
constexpr UINT kPlain = WM_USER + 51;
std::vector<WPARAM>* g_disposed = nullptr;
void RecordDisposal(WPARAM wParam, LPARAM lParam) {
    // PostOwning pairs each wParam with ten times its value as lParam; a mismatch means the
    // disposer got another message's arguments.
    EXPECT_EQ(lParam, LPARAM(wParam) * 10);
    if (g_disposed) g_disposed->push_back(wParam);
}

BOOL PostOwning(HWND hwnd, WPARAM value) {
    return PostMessageW(hwnd, kOwning, value, LPARAM(value) * 10);
}

std::vector<WPARAM> ValuesSent(const std::vector<MSG>& messages, HWND hwnd) {
    std::vector<WPARAM> values;
    for (const MSG& m : messages) {
        if (m.hwnd == hwnd) values.push_back(m.wParam);
    }
    return values;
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
        g_disposed = &disposed;
    }
    void TearDown() override {
        // Unregisters the disposer so no later test inherits it.
        SetMessageDisposer(kOwning, nullptr);
        DrainQueue();
        g_seen = nullptr;
        g_disposed = nullptr;
    }
    std::vector<MSG> seen;
    std::vector<WPARAM> disposed;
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
    // next[t] is the wParam expected next from thread t, whose messages are WM_USER + t.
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
    // With an empty queue, a 10 ms wait ends with false.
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
    // Only the WM_USER message is dispatched; GetMessageW returns false on WM_QUIT and leaves it
    // in msg with the exit code as wParam.
    EXPECT_EQ(dispatched, 1);
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 3u);
    DestroyWindowHandle(hwnd);
}

// Destroying a window disposes of what was queued for it at once, in order, leaving the other
// windows' messages as they were; a message without a disposer is just dropped, a delivered one
// is never disposed of, and one taken from the queue before its window went is disposed of when
// it is dispatched.
TEST_F(MessageQueueTest, MessagesDroppedWithTheirWindowAreDisposedOfOnce) {
    EXPECT_EQ(SetMessageDisposer(kOwning, RecordDisposal), nullptr);
    HWND kept = CreateWindowHandle(RecordingProc);
    HWND closed = CreateWindowHandle(RecordingProc);
    ASSERT_TRUE(PostOwning(kept, 1));
    ASSERT_TRUE(PostOwning(closed, 2));
    ASSERT_TRUE(PostMessageW(closed, kPlain, 3, 30));
    ASSERT_TRUE(PostOwning(closed, 4));
    ASSERT_TRUE(PostOwning(kept, 5));
    PostQuitMessage(9);

    // Destroying closed disposes of 2 and 4 in posting order; 3 has no disposer and is dropped
    // silently.
    DestroyWindowHandle(closed);
    EXPECT_EQ(disposed, (std::vector<WPARAM>{2, 4}));
    DestroyWindowHandle(closed);
    EXPECT_FALSE(PostOwning(closed, 6));
    // The loop below runs until WM_QUIT; the 10 s timeout only bounds a hang.
    MSG msg;
    while (GetMessageTimeout(&msg, 10000) && msg.message != WM_QUIT) DispatchMessageW(&msg);
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 9u);
    EXPECT_EQ(ValuesSent(seen, kept), (std::vector<WPARAM>{1, 5}));
    EXPECT_TRUE(ValuesSent(seen, closed).empty());
    EXPECT_EQ(disposed, (std::vector<WPARAM>{2, 4}));

    ASSERT_TRUE(PostOwning(kept, 7));
    // 7 is taken off the queue before kept is destroyed, so the destroy cannot dispose of it.
    ASSERT_TRUE(PeekMessageW(&msg));
    DestroyWindowHandle(kept);
    // Dispatching to the gone window returns 0 and disposes of 7 instead of delivering it.
    EXPECT_EQ(DispatchMessageW(&msg), 0);
    EXPECT_EQ(disposed, (std::vector<WPARAM>{2, 4, 7}));
    EXPECT_EQ(ValuesSent(seen, kept), (std::vector<WPARAM>{1, 5}));

    EXPECT_EQ(SetMessageDisposer(kOwning, nullptr), RecordDisposal);
    // Setting a disposer returns the one it replaces, so a second clear yields nullptr.
    EXPECT_EQ(SetMessageDisposer(kOwning, nullptr), nullptr);
}

// A window destroyed while another thread keeps posting to it: every post that succeeded is
// either delivered or disposed of, exactly once, and none is left behind in the queue.
TEST_F(MessageQueueTest, PostsRacingTheDestructionAreDeliveredOrDisposedOfExactlyOnce) {
    SetMessageDisposer(kOwning, RecordDisposal);
    for (int round = 0; round < 20; ++round) {
        seen.clear();
        disposed.clear();
        HWND hwnd = CreateWindowHandle(RecordingProc);
        WPARAM accepted = 0;
        std::thread poster([&] {
            while (PostOwning(hwnd, accepted)) ++accepted;
        });
        // About 50 deliveries come first, so the destroy lands while the poster is still posting.
        MSG msg;
        while (seen.size() < 50 && GetMessageTimeout(&msg, 10000)) DispatchMessageW(&msg);
        DestroyWindowHandle(hwnd);
        poster.join();
        // After the poster's failed post ends its loop, no message for the window may still be
        // queued.
        EXPECT_FALSE(PeekMessageW(&msg));

        // The posts that succeeded carry exactly 0 to accepted - 1, so at() throws on any other
        // value; times[v] counts how often v came back.
        std::vector<int> times(accepted, 0);
        for (WPARAM value : ValuesSent(seen, hwnd)) ++times.at(value);
        for (WPARAM value : disposed) ++times.at(value);
        // Every accepted value must appear exactly once across delivery and disposal.
        ASSERT_EQ(std::count(times.begin(), times.end(), 1), std::ptrdiff_t(accepted))
            << "round " << round << ": " << seen.size() << " delivered, " << disposed.size()
            << " disposed of, " << accepted << " posted";
    }
}

}  // namespace
