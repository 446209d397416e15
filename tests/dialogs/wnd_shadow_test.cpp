/*
 * These tests drive the window-shadow helper against real top-level windows. A test window class
 * counts every message its procedure receives, which shows that the shadow's hook passes messages
 * on. A fixture builds a frameless popup whose region covers its whole rectangle, attaches a
 * shadow with the dialog look (size 4, offset 0) and checks where the layered shadow window sits
 * and what premultiplied image it shows. The parent is then moved, resized, maximised, hidden,
 * shown and destroyed, shadows are destroyed in both orders, a parent is attached twice, and
 * shadows are attached from worker threads through the UI thread.
 */
#include "dialogs/wnd_shadow.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <atomic>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "gui_test.h"
#include "platform/layered_window.h"
#include "platform/ui_thread.h"
#include "platform/window.h"
#include "platform/window_widget.h"

namespace {

// This all-ones handle is what ShadowWindow reports when no shadow window exists, as the lifetime
// tests below expect once the parent is gone or an attach is refused.
const HWND kNoWindow = reinterpret_cast<HWND>(~static_cast<std::uintptr_t>(0));

// What the parents' own procedure saw: the shadow must pass every message on.
std::map<UINT, int> g_parentMessages;

// Counting comes before default handling, so the parent behaves as an ordinary window while each
// message that reached it is recorded.
LRESULT ParentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    ++g_parentMessages[message];
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// The function-local static runs the setup once per process; it registers the parent class and
// then the shadow class, caching the latter's result, which is why a direct second InitShadowClass
// call returns false.
bool ShadowClassReady() {
    static const bool registered = [] {
        EnsureGuiApp();
        WNDCLASSEXW wc;
        wc.lpfnWndProc = ParentProc;
        wc.lpszClassName = L"ShadowTestParent";
        RegisterClassExW(&wc);
        return CWndShadow::InitShadowClass(nullptr);
    }();
    return registered;
}

RECT WindowRect(HWND hwnd) {
    RECT rect{};
    GetWindowRect(hwnd, &rect);
    return rect;
}

// The image the shadow window shows, as premultiplied ARGB, rows from the top.
QImage Shown(HWND shadow) {
    // Converted to premultiplied ARGB so that pixels compare directly with ShadowPixel values,
    // where no channel exceeds alpha.
    return WindowWidget(shadow)->grab().toImage().convertToFormat(
        QImage::Format_ARGB32_Premultiplied);
}

DWORD PixelAt(const QImage& image, int x, int y) {
    // Reads one 32-bit pixel in native order, so in ARGB32 the alpha is the top byte and >> 24
    // extracts it.
    return reinterpret_cast<const DWORD*>(image.constScanLine(y))[x];
}

class WndShadowTest : public ::testing::Test {
  protected:
    static constexpr int kLeft = 100, kTop = 80, kWidth = 200, kHeight = 120;

    void SetUp() override {
        ASSERT_TRUE(ShadowClassReady());
        // Cleared per test so that the message counts each test checks start from zero.
        g_parentMessages.clear();
    }

    void TearDown() override {
        // Guarded because some tests destroy the parent themselves.
        if (IsWindow(parent_)) DestroyWindow(parent_);
    }

    // A frameless window of kWidth x kHeight whose region is its whole rectangle, as the
    // message dialogs are.
    HWND MakeParent(bool visible = true) {
        parent_ =
            CreateWindowExW(0, L"ShadowTestParent", nullptr, WS_POPUP | (visible ? WS_VISIBLE : 0),
                            kLeft, kTop, kWidth, kHeight, nullptr, nullptr, nullptr, nullptr);
        // The region is the outline the shadow is cast from; without one the shadow stays fully
        // clear, as the next test shows.
        SetWindowRgn(parent_, CreateRectRgn(0, 0, kWidth, kHeight), FALSE);
        return parent_;
    }

    // Attached with the look the message dialogs use; returns the shadow window.
    HWND AttachDialogLook(CWndShadow& shadow) {
        shadow.Attach(parent_);
        EXPECT_TRUE(shadow.SetSize(4));
        EXPECT_TRUE(shadow.SetOffset(0, 0));
        EXPECT_TRUE(shadow.SetColor(0x009D9D9E));
        return shadow.ShadowWindow();
    }

    void ExpectShadowAt(HWND shadow, int left, int top, int width, int height) {
        RECT rect = WindowRect(shadow);
        EXPECT_EQ(rect.left, left);
        EXPECT_EQ(rect.top, top);
        EXPECT_EQ(rect.right - rect.left, width);
        EXPECT_EQ(rect.bottom - rect.top, height);
    }

    HWND parent_ = nullptr;
};

TEST_F(WndShadowTest, ClassRegistersOnlyOnce) {
    EXPECT_TRUE(ShadowClassReady());
    EXPECT_FALSE(CWndShadow::InitShadowClass(nullptr));
}

TEST_F(WndShadowTest, DialogShadowSurroundsTheWindowWithAFadingRing) {
    MakeParent();
    CWndShadow shadow;
    HWND window = AttachDialogLook(shadow);
    ASSERT_NE(window, kNoWindow);
    EXPECT_TRUE(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_LAYERED);
    EXPECT_TRUE(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TRANSPARENT);
    EXPECT_EQ(GetParent(window), parent_);
    EXPECT_TRUE(IsWindowVisible(window));
    // Size 4 with no offset makes the shadow 4 pixels larger on every side: it sits at (96, 76)
    // and measures 208 x 128.
    ExpectShadowAt(window, kLeft - 4, kTop - 4, kWidth + 8, kHeight + 8);

    QImage image = Shown(window);
    ASSERT_EQ(image.size(), QSize(kWidth + 8, kHeight + 8));
    const int midY = image.height() / 2, midX = image.width() / 2;
    const unsigned ring[] = {100, 75, 50, 24};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(PixelAt(image, 3 - k, midY) >> 24, ring[k]);
        EXPECT_EQ(PixelAt(image, midX, kHeight + 4 + k) >> 24, ring[k]);
    }
    // Premultiplied channels at alpha 100: 0x9D times 100 / 255 rounds down to 0x3D, and so does
    // 0x9E.
    EXPECT_EQ(PixelAt(image, 3, midY), 0x643D3D3Du);  // premultiplied 0x9E9D9D at alpha 100
    EXPECT_EQ(PixelAt(image, midX, midY), 0u);        // clear under the window
    EXPECT_EQ(PixelAt(image, 0, 0), 0u);              // curved corner

    // A plain move only follows the parent.
    SetWindowPos(parent_, HWND_TOP, 300, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The shadow moves with the parent (300 - 4, 200 - 4) and keeps its size.
    ExpectShadowAt(window, 296, 196, kWidth + 8, kHeight + 8);
    EXPECT_GT(g_parentMessages[WM_MOVE], 0);
}

TEST_F(WndShadowTest, WindowWithoutRegionCastsAClearShadow) {
    parent_ = CreateWindowExW(0, L"ShadowTestParent", nullptr, WS_POPUP | WS_VISIBLE, kLeft, kTop,
                              kWidth, kHeight, nullptr, nullptr, nullptr, nullptr);
    CWndShadow shadow;
    AttachDialogLook(shadow);
    QImage image = Shown(shadow.ShadowWindow());
    ASSERT_EQ(image.size(), QSize(kWidth + 8, kHeight + 8));
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) ASSERT_EQ(PixelAt(image, x, y), 0u);
    }
}

TEST_F(WndShadowTest, GrowingWaitsForThePaintShrinkingRedrawsAtOnce) {
    MakeParent();
    CWndShadow shadow;
    HWND window = AttachDialogLook(shadow);

    SetWindowPos(parent_, HWND_TOP, 0, 0, kWidth + 50, kHeight + 30,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_GT(g_parentMessages[WM_SIZE], 0);
    // After growing, the shadow keeps its old size until the parent paints; after the paint it is
    // 258 x 158, the new 250 x 150 plus 8.
    ExpectShadowAt(window, kLeft - 4, kTop - 4, kWidth + 8, kHeight + 8);  // not yet
    SendMessageW(parent_, WM_PAINT, 0, 0);
    ExpectShadowAt(window, kLeft - 4, kTop - 4, kWidth + 58, kHeight + 38);

    SetWindowPos(parent_, HWND_TOP, 0, 0, kWidth - 60, kHeight - 20,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Shrinking to 140 x 100 resizes the shadow to 148 x 108 at once, with no paint needed.
    ExpectShadowAt(window, kLeft - 4, kTop - 4, kWidth - 52, kHeight - 12);

    // Growing in one direction only counts as growing.
    SetWindowPos(parent_, HWND_TOP, 0, 0, kWidth - 70, kHeight,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ExpectShadowAt(window, kLeft - 4, kTop - 4, kWidth - 52, kHeight - 12);
    SendMessageW(parent_, WM_PAINT, 0, 0);
    ExpectShadowAt(window, kLeft - 4, kTop - 4, kWidth - 62, kHeight + 8);
    EXPECT_GT(g_parentMessages[WM_PAINT], 0);
}

TEST_F(WndShadowTest, MaximisingHidesAndRestoringShowsAgain) {
    MakeParent();
    CWndShadow shadow;
    HWND window = AttachDialogLook(shadow);

    ShowWindow(parent_, SW_MAXIMIZE);
    ASSERT_TRUE(WaitUntil([&] { return IsZoomed(parent_); }));
    EXPECT_FALSE(IsWindowVisible(window));
    // Hidden, the shadow ignores parameter changes and the end of a move.
    RECT hidden = WindowRect(window);
    // Accepted and stored while the parent is maximised; restoring draws with size 10, so the
    // shadow spans 10 pixels on each side.
    EXPECT_TRUE(shadow.SetSize(10));
    SendMessageW(parent_, WM_EXITSIZEMOVE, 0, 0);
    RECT after = WindowRect(window);
    EXPECT_EQ(after.right - after.left, hidden.right - hidden.left);

    // Restoring shrinks the parent, so the shadow is drawn at once, with the new size.
    ShowWindow(parent_, SW_RESTORE);
    ASSERT_TRUE(WaitUntil([&] {
        RECT rect = WindowRect(window);
        return !IsZoomed(parent_) && rect.right - rect.left == kWidth + 20;
    }));
    EXPECT_TRUE(IsWindowVisible(window));
    ExpectShadowAt(window, kLeft - 10, kTop - 10, kWidth + 20, kHeight + 20);
}

TEST_F(WndShadowTest, FollowsTheParentBeingHiddenAndShown) {
    MakeParent();
    CWndShadow shadow;
    HWND window = AttachDialogLook(shadow);

    ShowWindow(parent_, SW_HIDE);
    EXPECT_FALSE(IsWindowVisible(window));
    // Resized while hidden: nothing is drawn or shown.
    SetWindowPos(parent_, HWND_TOP, 0, 0, kWidth - 40, kHeight - 40,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_FALSE(IsWindowVisible(window));
    // The shadow still has the geometry from before the hide; only the paint after showing brings
    // 160 x 80 plus 8.
    ExpectShadowAt(window, kLeft - 4, kTop - 4, kWidth + 8, kHeight + 8);

    ShowWindow(parent_, SW_SHOWNA);
    EXPECT_TRUE(IsWindowVisible(window));
    SendMessageW(parent_, WM_PAINT, 0, 0);
    ExpectShadowAt(window, kLeft - 4, kTop - 4, kWidth - 32, kHeight - 32);
}

TEST_F(WndShadowTest, HiddenParentGetsItsShadowWhenShown) {
    MakeParent(false);
    CWndShadow shadow;
    HWND window = AttachDialogLook(shadow);
    ASSERT_NE(window, kNoWindow);
    EXPECT_FALSE(IsWindowVisible(window));

    ShowWindow(parent_, SW_SHOWNA);
    EXPECT_TRUE(IsWindowVisible(window));
    SendMessageW(parent_, WM_PAINT, 0, 0);
    ExpectShadowAt(window, kLeft - 4, kTop - 4, kWidth + 8, kHeight + 8);
}

TEST_F(WndShadowTest, SettersRefuseValuesBeyondTwenty) {
    MakeParent();
    CWndShadow shadow;
    HWND window = AttachDialogLook(shadow);

    EXPECT_FALSE(shadow.SetSize(21));
    EXPECT_FALSE(shadow.SetSize(-21));
    EXPECT_FALSE(shadow.SetOffset(0, 21));
    EXPECT_FALSE(shadow.SetOffset(-21, 0));
    // The refused values left size 4 and offset 0 stored, so this redraw yields the same geometry
    // as before.
    SendMessageW(parent_, WM_EXITSIZEMOVE, 0, 0);  // redraws with what is stored
    ExpectShadowAt(window, kLeft - 4, kTop - 4, kWidth + 8, kHeight + 8);

    EXPECT_TRUE(shadow.SetSize(20));
    ExpectShadowAt(window, kLeft - 20, kTop - 20, kWidth + 40, kHeight + 40);
    EXPECT_TRUE(shadow.SetOffset(-20, 20));
    // Size 20 with offset (-20, 20) gives left 100 - 20 - 20 = 60 and top 80 - 20 + 20 = 80.
    ExpectShadowAt(window, kLeft - 40, kTop, kWidth + 40, kHeight + 40);
    EXPECT_TRUE(shadow.SetSize(-20));
    // A negative size shrinks the shadow into the window: left 100 + 20 - 20 = 100, top 80 + 20 +
    // 20 = 120, width 200 - 40 = 160.
    ExpectShadowAt(window, kLeft - 20 + 20, kTop + 20 + 20, kWidth - 40, kHeight - 40);
    EXPECT_TRUE(shadow.SetColor(0x00FF0000));
}

TEST_F(WndShadowTest, TinyWindowWithNegativeSizeShowsNothing) {
    MakeParent();
    CWndShadow shadow;
    AttachDialogLook(shadow);
    SetWindowPos(parent_, HWND_TOP, 0, 0, 30, 30, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The shadow would be 30 - 40 = -10 pixels across, so the image shown must be fully clear.
    EXPECT_TRUE(shadow.SetSize(-20));  // 30 - 40 pixels wide: no shadow at all
    QImage image = Shown(shadow.ShadowWindow());
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) ASSERT_EQ(PixelAt(image, x, y), 0u);
    }
}

TEST_F(WndShadowTest, ParentsEndTakesTheShadowWindowAlong) {
    MakeParent();
    auto* shadow = new CWndShadow;
    HWND window = AttachDialogLook(*shadow);
    DestroyWindow(parent_);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(shadow->ShadowWindow(), kNoWindow);
    EXPECT_EQ(g_parentMessages[WM_DESTROY], 1);
    EXPECT_EQ(g_parentMessages[WM_NCDESTROY], 1);
    // The CWndShadow object outlives both windows and is deleted only afterwards; ShadowWindow
    // must already report no window by then.
    delete shadow;  // after its parent, as a dialog's shadow dies in OnFinalMessage
}

TEST_F(WndShadowTest, ShadowThatDiesFirstHandsTheParentBack) {
    MakeParent();
    HWND window = nullptr;
    {
        CWndShadow shadow;
        window = AttachDialogLook(shadow);
        EXPECT_NE(GetWindowLongPtrW(parent_, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(ParentProc));
    }
    // The shadow's destructor restores the parent's original procedure and destroys the shadow
    // window.
    EXPECT_EQ(GetWindowLongPtrW(parent_, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(ParentProc));
    EXPECT_FALSE(IsWindow(window));
    // The parent lives on without it, and may get a new shadow.
    SetWindowPos(parent_, HWND_TOP, 0, 0, kWidth - 10, kHeight - 10,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    CWndShadow again;
    // The resized parent is 190 x 110, so the new shadow is 198 x 118.
    ExpectShadowAt(AttachDialogLook(again), kLeft - 4, kTop - 4, kWidth - 2, kHeight - 2);
}

TEST_F(WndShadowTest, OneShadowPerParent) {
    MakeParent();
    CWndShadow first, second;
    AttachDialogLook(first);
    const LONG_PTR hooked = GetWindowLongPtrW(parent_, GWLP_WNDPROC);
    // A repeated attach by the same shadow and an attach by a second one both leave the procedure
    // hooked only once, so the parent sees each message once.
    first.Attach(parent_);  // again
    second.Attach(parent_);
    EXPECT_EQ(second.ShadowWindow(), kNoWindow);
    EXPECT_EQ(GetWindowLongPtrW(parent_, GWLP_WNDPROC), hooked);
    // Messages still reach the parent exactly once.
    g_parentMessages.clear();
    SendMessageW(parent_, WM_PAINT, 0, 0);
    EXPECT_EQ(g_parentMessages[WM_PAINT], 1);
}

// Dialogs may be opened from background threads; their shadows share one table. Windows made
// from several threads at once while the UI thread delivers messages to hooked parents.
TEST_F(WndShadowTest, ShadowsAttachedFromSeveralThreads) {
    constexpr int kThreads = 4, kPerThread = 5;
    std::vector<HWND> parents(kThreads * kPerThread);
    std::vector<std::unique_ptr<CWndShadow>> shadows(parents.size());
    std::atomic<int> done{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Windows belong to the UI thread: each worker hands its windows over there, one at
            // a time, interleaved with the others'.
            for (int i = t * kPerThread; i < (t + 1) * kPerThread; ++i) {
                // Creation and attachment run on the UI thread while the worker blocks, so a
                // parent is hooked before its move is posted.
                EXPECT_TRUE(RunOnUiThreadAndWait([&, i] {
                    parents[i] = CreateWindowExW(0, L"ShadowTestParent", nullptr,
                                                 WS_POPUP | WS_VISIBLE, 10 * i, 5 * i, 50 + i,
                                                 40 + i, nullptr, nullptr, nullptr, nullptr);
                    SetWindowRgn(parents[i], CreateRectRgn(0, 0, 50 + i, 40 + i), FALSE);
                    shadows[i] = std::make_unique<CWndShadow>();
                    shadows[i]->Attach(parents[i]);
                    shadows[i]->SetSize(4);
                    shadows[i]->SetOffset(0, 0);
                }));
                // Posted, so the UI thread is busy with messages for parents already hooked.
                RunOnUiThread([&, i] {
                    SetWindowPos(parents[i], HWND_TOP, 10 * i + 1, 5 * i, 0, 0,
                                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
                });
            }
            ++done;
        });
    }
    // Waits up to 20 seconds for the workers, but joins them before asserting so that no thread
    // outlives the vectors it captured by reference.
    const bool finished = WaitUntil([&] { return done == kThreads; }, 20000);
    for (auto& thread : threads) thread.join();
    ASSERT_TRUE(finished);
    RunEventsFor(50);  // the posted moves
    for (std::size_t i = 0; i < parents.size(); ++i) {
        SCOPED_TRACE(i);
        const int n = static_cast<int>(i);
        // Each parent was moved one pixel right, and its shadow is 4 pixels larger on every side:
        // (50 + n) + 8 wide and (40 + n) + 8 tall.
        ExpectShadowAt(shadows[i]->ShadowWindow(), 10 * n + 1 - 4, 5 * n - 4, 58 + n, 48 + n);
        DestroyWindow(parents[i]);
        EXPECT_EQ(shadows[i]->ShadowWindow(), kNoWindow);
    }
}

}  // namespace
