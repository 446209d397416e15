/*
 * Checks the Win32-style window calls against the Qt widget behind each window, mostly through the
 * messages a window procedure receives. BaseProc, the class procedure, records into g_base.
 * SubclassProc, swapped in with SetWindowLongPtrW, records into g_subclass and forwards to
 * g_saved, so a test can compare what each layer saw. SetUp clears both records, and Only picks
 * one message type out of a record, keeping order. Beyond messages, the tests read back styles,
 * owners, properties, regions, timers and monitor data, and check message order across threads and
 * window creation from a worker.
 */
#include "platform/window.h"

#include <gtest/gtest.h>

#include <QThread>
#include <QWidget>
#include <atomic>
#include <thread>
#include <vector>

#include "gui_test.h"
#include "platform/ui_thread.h"
#include "platform/window_widget.h"

namespace {

std::vector<MSG> g_base;      // what the window's own procedure saw
std::vector<MSG> g_subclass;  // what the procedure put in front of it saw
// The procedure that SetWindowLongPtrW replaced; SubclassProc forwards to it.
WNDPROC g_saved = nullptr;

LRESULT BaseProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    g_base.push_back(MSG{hwnd, message, wParam, lParam});
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    g_subclass.push_back(MSG{hwnd, message, wParam, lParam});
    // Forwarding through CallWindowProcW lets the test check below that every message still
    // reached BaseProc.
    return CallWindowProcW(g_saved, hwnd, message, wParam, lParam);
}

std::vector<MSG> Only(const std::vector<MSG>& seen, UINT message) {
    std::vector<MSG> out;
    for (const MSG& m : seen) {
        if (m.message == message) out.push_back(m);
    }
    return out;
}

class WindowTest : public ::testing::Test {
  protected:
    // Once per suite, since the GUI application must exist first and the class name may be
    // registered only once.
    static void SetUpTestSuite() {
        EnsureGuiApp();
        WNDCLASSEXW wc;
        wc.lpfnWndProc = BaseProc;
        wc.lpszClassName = L"TestWindow";
        ASSERT_NE(RegisterClassExW(&wc), 0);
    }
    void SetUp() override {
        g_base.clear();
        g_subclass.clear();
    }
    // With the defaults, a 200x120 unowned popup at 100,100.
    HWND Make(DWORD style = WS_POPUP, DWORD exStyle = 0, HWND owner = nullptr) {
        return CreateWindowExW(exStyle, L"TestWindow", L"test", style, 100, 100, 200, 120, owner,
                               nullptr, nullptr, nullptr);
    }
    ModalWatchdog watchdog_;
};

TEST_F(WindowTest, RealWindowChangesReachASubclassedProcedure) {
    HWND hwnd = Make();
    ASSERT_NE(hwnd, nullptr);
    // WM_CREATE goes to the class procedure during creation, before any other procedure can be put
    // in front.
    EXPECT_EQ(Only(g_base, WM_CREATE).size(), 1u);
    g_saved = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SubclassProc)));
    // SetWindowLongPtrW returns the previous procedure, which must be BaseProc.
    ASSERT_EQ(g_saved, BaseProc);
    g_base.clear();

    ShowWindow(hwnd, SW_SHOW);
    ASSERT_EQ(Only(g_subclass, WM_SHOWWINDOW).size(), 1u);
    EXPECT_EQ(Only(g_subclass, WM_SHOWWINDOW)[0].wParam, WPARAM(TRUE));
    EXPECT_TRUE(GetWindowLongW(hwnd, GWL_STYLE) & WS_VISIBLE);

    // The user (or the window manager) resizes and moves the real window.
    QWidget* widget = WindowWidget(hwnd);
    // Changing the widget directly stands for the window manager; WM_EXITSIZEMOVE is taken as the
    // sign that the change has been reported.
    widget->resize(321, 123);
    widget->move(40, 50);
    ASSERT_TRUE(WaitUntil([] { return !Only(g_subclass, WM_EXITSIZEMOVE).empty(); }));
    auto sizes = Only(g_subclass, WM_SIZE);
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(sizes.back().wParam, SIZE_RESTORED);
    // lParam packs the client width in its low word and the height in its high word, here 321 and
    // 123.
    EXPECT_EQ(LOWORD(sizes.back().lParam), 321);
    EXPECT_EQ(HIWORD(sizes.back().lParam), 123);
    ASSERT_FALSE(Only(g_subclass, WM_MOVE).empty());
    RECT rect;
    ASSERT_TRUE(GetWindowRect(hwnd, &rect));
    EXPECT_EQ(rect.left, 40);
    EXPECT_EQ(rect.right - rect.left, 321);
    // Every message went on to the saved procedure.
    EXPECT_EQ(Only(g_base, WM_SIZE).size(), sizes.size());

    // Maximise and minimise are reported later, so each wait lasts until the last WM_SIZE carries
    // the matching SIZE_ value.
    ShowWindow(hwnd, SW_MAXIMIZE);
    ASSERT_TRUE(WaitUntil([] {
        auto s = Only(g_subclass, WM_SIZE);
        return !s.empty() && s.back().wParam == SIZE_MAXIMIZED;
    }));
    EXPECT_TRUE(IsZoomed(hwnd));
    EXPECT_TRUE(GetWindowLongW(hwnd, GWL_STYLE) & WS_MAXIMIZE);
    ShowWindow(hwnd, SW_MINIMIZE);
    ASSERT_TRUE(WaitUntil([] {
        auto s = Only(g_subclass, WM_SIZE);
        return !s.empty() && s.back().wParam == SIZE_MINIMIZED;
    }));
    EXPECT_TRUE(IsIconic(hwnd));
    // Minimising is no hiding.
    EXPECT_EQ(Only(g_subclass, WM_SHOWWINDOW).size(), 1u);

    ShowWindow(hwnd, SW_HIDE);
    // Hiding brings the second WM_SHOWWINDOW, this time with wParam FALSE.
    ASSERT_EQ(Only(g_subclass, WM_SHOWWINDOW).size(), 2u);
    EXPECT_EQ(Only(g_subclass, WM_SHOWWINDOW)[1].wParam, WPARAM(FALSE));
    EXPECT_FALSE(IsWindowVisible(hwnd));

    // Cleared so that only destruction is recorded: exactly WM_DESTROY, then WM_NCDESTROY.
    g_subclass.clear();
    EXPECT_TRUE(DestroyWindow(hwnd));
    ASSERT_EQ(g_subclass.size(), 2u);
    EXPECT_EQ(g_subclass[0].message, WM_DESTROY);
    EXPECT_EQ(g_subclass[1].message, WM_NCDESTROY);
    EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(WindowTest, SetWindowPosReportsAtOnceEvenWhenHidden) {
    HWND hwnd = Make();
    g_base.clear();
    // Even on a hidden window the change is reported before SetWindowPos returns: one WM_SIZE of
    // 90x60 and one WM_MOVE.
    SetWindowPos(hwnd, HWND_TOP, 7, 8, 90, 60, SWP_NOACTIVATE);
    auto sizes = Only(g_base, WM_SIZE);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0].lParam, MAKELPARAM(90, 60));
    ASSERT_EQ(Only(g_base, WM_MOVE).size(), 1u);
    RECT client;
    GetClientRect(hwnd, &client);
    EXPECT_EQ(client.right, 90);
    EXPECT_EQ(client.bottom, 60);
    // Unchanged geometry is not reported again.
    SetWindowPos(hwnd, HWND_TOP, 7, 8, 90, 60, SWP_NOACTIVATE);
    EXPECT_EQ(Only(g_base, WM_SIZE).size(), 1u);
    DestroyWindow(hwnd);
}

TEST_F(WindowTest, StylesFollowTheProgramAndTheWindow) {
    // With WS_CAPTION the widget keeps its frame.
    HWND hwnd = Make(WS_POPUP | WS_CAPTION | WS_SYSMENU, WS_EX_WINDOWEDGE);
    QWidget* widget = WindowWidget(hwnd);
    EXPECT_FALSE(widget->windowFlags() & Qt::FramelessWindowHint);
    LONG style = GetWindowLongW(hwnd, GWL_STYLE);
    // Dropping WS_CAPTION turns on FramelessWindowHint; the read-back style must hold exactly the
    // remaining bits plus WS_CLIPCHILDREN.
    SetWindowLongW(hwnd, GWL_STYLE,
                   (style & ~static_cast<LONG>(WS_CAPTION)) | static_cast<LONG>(WS_CLIPCHILDREN));
    EXPECT_TRUE(widget->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)),
              WS_POPUP | WS_SYSMENU | WS_CLIPCHILDREN);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(hwnd, GWL_EXSTYLE)), WS_EX_WINDOWEDGE);

    // A restyled shown window stays shown and says nothing about it.
    ShowWindow(hwnd, SW_SHOWNA);
    g_base.clear();
    // SWP_NOMOVE | SWP_NOSIZE make the zeros ignored, and HWND_TOPMOST maps to
    // WindowStaysOnTopHint. Qt hides a shown widget when its window flags change, so the window
    // must come back visible with no WM_SHOWWINDOW sent.
    SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_TRUE(widget->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(IsWindowVisible(hwnd));
    EXPECT_TRUE(Only(g_base, WM_SHOWWINDOW).empty());
    DestroyWindow(hwnd);
}

TEST_F(WindowTest, OwnedWindowsPropertiesAndRegions) {
    HWND owner = Make();
    // The owner goes in as the parent argument; GetParent then returns it for the owned popup and
    // null for the unowned owner.
    HWND owned = Make(WS_POPUP, WS_EX_TOOLWINDOW, owner);
    ASSERT_NE(owned, nullptr);
    EXPECT_EQ(GetParent(owned), owner);
    EXPECT_EQ(GetParent(owner), nullptr);
    // An unregistered class name gives a null handle.
    EXPECT_EQ(CreateWindowExW(0, L"NoSuchClass", nullptr, WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                              nullptr, nullptr),
              nullptr);

    int mark = 1;
    EXPECT_TRUE(SetPropW(owner, L"Palomarix", &mark));
    EXPECT_EQ(GetPropW(owner, L"Palomarix"), &mark);
    EXPECT_EQ(GetPropW(owned, L"Palomarix"), nullptr);
    EXPECT_EQ(RemovePropW(owner, L"Palomarix"), &mark);
    EXPECT_EQ(GetPropW(owner, L"Palomarix"), nullptr);

    HRGN copy = CreateRectRgn(0, 0, 0, 0);
    // Before any region is set, GetWindowRgn gives RGN_ERROR.
    EXPECT_EQ(GetWindowRgn(owner, copy), RGN_ERROR);
    // Corners rounded by 10x10 ellipses leave the point 0,0 outside and the centre 100,60 inside.
    SetWindowRgn(owner, CreateRoundRectRgn(0, 0, 200, 120, 10, 10), TRUE);
    EXPECT_NE(GetWindowRgn(owner, copy), RGN_ERROR);
    EXPECT_FALSE(PtInRegion(copy, 0, 0));  // a rounded corner
    EXPECT_TRUE(PtInRegion(copy, 100, 60));
    DeleteRgn(copy);

    // The owner's end takes the owned window first.
    std::vector<HWND> order;
    // Cleared so the WM_DESTROY order comes from this one destruction only.
    g_base.clear();
    DestroyWindow(owner);
    for (const MSG& m : g_base) {
        if (m.message == WM_DESTROY) order.push_back(m.hwnd);
    }
    EXPECT_EQ(order, (std::vector<HWND>{owned, owner}));
    EXPECT_FALSE(IsWindow(owned));
}

TEST_F(WindowTest, TimersTickUntilKilledEvenFromTheirOwnTick) {
    HWND hwnd = Make();
    // A window timer with no callback gives its own id back and ticks as WM_TIMER with that id in
    // wParam.
    EXPECT_EQ(SetTimer(hwnd, 1000, 15, nullptr), UINT_PTR(1000));
    ASSERT_TRUE(WaitUntil([] { return Only(g_base, WM_TIMER).size() >= 3; }));
    for (const MSG& m : Only(g_base, WM_TIMER)) EXPECT_EQ(m.wParam, WPARAM(1000));
    EXPECT_TRUE(KillTimer(hwnd, 1000));
    // The second kill fails because the timer is already gone, and no tick arrives in the 80 ms
    // after.
    EXPECT_FALSE(KillTimer(hwnd, 1000));
    size_t ticks = Only(g_base, WM_TIMER).size();
    RunEventsFor(80);
    EXPECT_EQ(Only(g_base, WM_TIMER).size(), ticks);

    // A one-shot timer: the first tick kills it.
    static int s_ticks;
    s_ticks = 0;
    SetTimer(hwnd, 1008, 10, [](HWND h, UINT, UINT_PTR id, DWORD) {
        ++s_ticks;
        KillTimer(h, id);
    });
    ASSERT_TRUE(WaitUntil([] { return s_ticks > 0; }));
    RunEventsFor(60);
    EXPECT_EQ(s_ticks, 1);
    DestroyWindow(hwnd);
    // On a destroyed window SetTimer returns 0.
    EXPECT_EQ(SetTimer(hwnd, 1, 10, nullptr), UINT_PTR(0));
}

TEST_F(WindowTest, PostedMessagesFromManyThreadsArriveInOrderThroughTheQtLoop) {
    HWND hwnd = Make();
    g_base.clear();
    constexpr int kThreads = 3, kPerThread = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([=] {
            // Thread t posts message WM_USER + t with wParam counting 0 to 199.
            for (int i = 0; i < kPerThread; ++i) PostMessageW(hwnd, WM_USER + t, i, 0);
        });
    }
    for (auto& thread : threads) thread.join();
    ASSERT_TRUE(WaitUntil([] {
        size_t n = 0;
        for (const MSG& m : g_base) n += m.message >= WM_USER;
        return n == kThreads * kPerThread;
    }));
    // Order is checked per thread only: next[t] expects that thread's wParams in sequence, while
    // threads may interleave.
    std::vector<WPARAM> next(kThreads, 0);
    for (const MSG& m : g_base) {
        if (m.message < WM_USER) continue;
        EXPECT_EQ(m.wParam, next[m.message - WM_USER]++);
    }
    DestroyWindow(hwnd);
}

TEST_F(WindowTest, AWorkerMakesAWindowThroughTheUiThread) {
    HWND made = nullptr;
    QThread* widgetThread = nullptr;
    LONG width = 0;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        EXPECT_FALSE(IsUiThread());
        // The window is made inside the UI-thread call; its widget must then belong to the test's
        // own thread, the UI thread.
        EXPECT_TRUE(RunOnUiThreadAndWait([&] {
            made = Make();
            RECT rect;
            GetWindowRect(made, &rect);
            width = rect.right - rect.left;
            widgetThread = WindowWidget(made)->thread();
        }));
        done = true;
    });
    ASSERT_TRUE(WaitUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(width, 200);
    EXPECT_EQ(widgetThread, QThread::currentThread());
    DestroyWindow(made);
}

TEST_F(WindowTest, MonitorWorkAreaAndCursor) {
    HWND hwnd = Make();
    MONITORINFO info;
    HMONITOR monitor = MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST);
    ASSERT_NE(monitor, nullptr);
    ASSERT_TRUE(GetMonitorInfoW(monitor, &info));
    EXPECT_GT(info.rcWork.right - info.rcWork.left, 0);
    EXPECT_GT(info.rcWork.bottom - info.rcWork.top, 0);
    // The monitor nearest the test window is expected to be the primary one.
    EXPECT_TRUE(info.dwFlags & MONITORINFOF_PRIMARY);
    // A handle value that names no monitor is refused.
    EXPECT_FALSE(GetMonitorInfoW(reinterpret_cast<HMONITOR>(99), &info));
    POINT cursor;
    EXPECT_TRUE(GetCursorPos(&cursor));
    DestroyWindow(hwnd);
}

}  // namespace
