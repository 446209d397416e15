/*
 * Checks the base window class against a window built from an inline layout: size, rounded outline
 * and centring come from the layout, the native caption is dropped and ShowModal returns the close
 * code. It also checks that a modal window blocks its owner, can run modally for a worker thread
 * and be closed from another, drags by its caption, and fails creation without a layout.
 * TestWindow closes with 7 on "ok" and deletes itself; g_finalMessages, reset before each test,
 * counts those deletions so each test can check every window ended once. Clicks come from Qt
 * timers that fire inside the modal loops.
 */
#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>
#include <QWindow>
#include <atomic>
#include <thread>

#include "gui_test.h"
#include "platform/ui_thread.h"
#include "platform/window_widget.h"
#include "ui/ui.h"

namespace {

// Used by every test but one: 300 x 160, a 30 pixel caption row holding the title label and close
// button, and 8 pixel rounded corners checked against the window region.
constexpr LPCTSTR kSkin =
    LR"(
<Window size="300,160" caption="30" roundcorner="8,8">
  <VerticalLayout bkcolor="#FFFFFFFF">
    <HorizontalLayout height="30">
      <Label name="title" text="标题"/>
      <Button name="closebtn" width="30" text="x"/>
    </HorizontalLayout>
    <Button name="ok" text="OK" height="32"/>
  </VerticalLayout>
</Window>)";

// Counts OnFinalMessage calls across all windows; SetUp resets it before each test.
int g_finalMessages = 0;

// A window of the program's pattern: it closes with 7 when "ok" is clicked and deletes itself.
class TestWindow : public WindowImplBase {
  public:
    explicit TestWindow(LPCTSTR skin = kSkin) : skin_(skin) {}
    LPCTSTR GetWindowClassName() const override { return L"TestWindow"; }
    CDuiString GetSkinFile() override { return skin_; }
    // ok is looked up once the layout is built; it stays null when creation fails.
    void InitWindow() override { ok = m_PaintManager.FindControl(L"ok"); }
    void Notify(TNotifyUI& msg) override {
        // 7 becomes ShowModal's result; the base Notify still runs afterwards, so the close button
        // keeps working.
        if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender == ok) {
            ++okClicks;
            Close(7);
        }
        WindowImplBase::Notify(msg);
    }
    // After the delete, any pointer to this window that a test still holds must not be used.
    void OnFinalMessage(HWND hwnd) override {
        WindowImplBase::OnFinalMessage(hwnd);
        ++g_finalMessages;
        delete this;
    }
    CControlUI* Find(LPCTSTR name) { return m_PaintManager.FindControl(name); }

    CControlUI* ok = nullptr;
    int okClicks = 0;

  private:
    CDuiString skin_;
};

constexpr DWORD kDialogStyle =
    WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU;

class WindowImplBaseTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { EnsureGuiApp(); }
    void SetUp() override { g_finalMessages = 0; }
    // The window is made with new and ends in OnFinalMessage; the caller reads its HWND from the
    // returned object.
    TestWindow* Open(HWND parent = nullptr) {
        auto* window = new TestWindow;
        window->Create(parent, nullptr, kDialogStyle, WS_EX_WINDOWEDGE, CW_USEDEFAULT,
                       CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT);
        window->CenterWindow();
        return window;
    }
    // Clicks the named control once the window is laid out.
    void ClickLater(HWND hwnd, LPCTSTR name) {
        // The 30 ms delay lets the click run inside the ShowModal loop the caller starts next.
        // Controls are matched by name among all child widgets, and the last match wins.
        QTimer::singleShot(30, &watchdog_, [this, hwnd, name] {
            QWidget* window = WindowWidget(hwnd);
            ASSERT_NE(window, nullptr);
            CControlUI* control = nullptr;
            for (QWidget* child : window->findChildren<QWidget*>()) {
                CControlUI* c = ControlOfWidget(child);
                if (c && c->GetName() == name) control = c;
            }
            ASSERT_NE(control, nullptr);
            ClickWidget(control->GetWidget());
        });
    }
    ModalWatchdog watchdog_;
};

TEST_F(WindowImplBaseTest, LayoutSizeRegionAndFramelessWindow) {
    TestWindow* window = Open();
    HWND hwnd = window->GetHWND();
    ASSERT_NE(hwnd, nullptr);
    ASSERT_NE(window->ok, nullptr);
    RECT rect;
    GetWindowRect(hwnd, &rect);
    EXPECT_EQ(rect.right - rect.left, 300);
    EXPECT_EQ(rect.bottom - rect.top, 160);
    // The layout draws its own caption, so the native one is removed from the style.
    EXPECT_FALSE(GetWindowLongW(hwnd, GWL_STYLE) & WS_CAPTION);
    EXPECT_TRUE(IsWindowVisible(hwnd));
    // Rounded corners from the layout: the corner pixel is outside, the middle inside.
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(GetWindowRgn(hwnd, region), RGN_ERROR);
    EXPECT_FALSE(PtInRegion(region, 0, 0));
    EXPECT_TRUE(PtInRegion(region, 150, 80));
    // (299, 80) is on the right edge but away from the rounded corners, so it lies inside.
    EXPECT_TRUE(PtInRegion(region, 299, 80));
    DeleteRgn(region);
    // Centred on the screen's work area.
    MONITORINFO info;
    GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &info);
    // The centres may differ by one pixel, since both are halved with integer division.
    EXPECT_NEAR((rect.left + rect.right) / 2, (info.rcWork.left + info.rcWork.right) / 2, 1);
    DestroyWindow(hwnd);
    // DestroyWindow delivers the final message, which deletes the window object.
    EXPECT_EQ(g_finalMessages, 1);
}

TEST_F(WindowImplBaseTest, ShowModalReturnsTheCloseResult) {
    TestWindow* window = Open();
    ClickLater(window->GetHWND(), L"ok");
    // ok closes with 7, and by the time ShowModal returns the object is already deleted.
    EXPECT_EQ(window->ShowModal(), 7u);  // the window deleted itself meanwhile
    EXPECT_EQ(g_finalMessages, 1);

    window = Open();
    ClickLater(window->GetHWND(), L"closebtn");
    // The close button ends the modal loop with 0, not 7.
    EXPECT_EQ(window->ShowModal(), 0u);
    EXPECT_EQ(g_finalMessages, 2);
}

TEST_F(WindowImplBaseTest, ModalOwnerIsBlockedAndDialogIsCentredOnIt) {
    TestWindow* owner = Open();
    SetWindowPos(owner->GetHWND(), nullptr, 100, 100, 500, 400, SWP_NOZORDER);
    TestWindow* dialog = Open(owner->GetHWND());
    RECT rect;
    GetWindowRect(dialog->GetHWND(), &rect);
    // The dialog is centred on its owner, not the screen: 100 + (500 - 300) / 2 = 200 and 100 +
    // (400 - 160) / 2 = 220.
    EXPECT_EQ(rect.left, 100 + (500 - 300) / 2);
    EXPECT_EQ(rect.top, 100 + (400 - 160) / 2);
    HWND dialogHwnd = dialog->GetHWND();
    HWND ownerHwnd = owner->GetHWND();
    QTimer::singleShot(30, &watchdog_, [&] {
        // While modal, the dialog is the owner's last active popup; the click on the owner's ok is
        // dropped, so okClicks stays 0, and the dialog's ok ends the loop with 7.
        EXPECT_EQ(GetLastActivePopup(ownerHwnd), dialogHwnd);
        // A click on the owner is refused while the dialog is up.
        ClickWidget(owner->ok->GetWidget());
        ClickWidget(dialog->ok->GetWidget());
    });
    EXPECT_EQ(dialog->ShowModal(), 7u);
    EXPECT_EQ(owner->okClicks, 0);
    EXPECT_TRUE(IsWindow(ownerHwnd));
    // After the modal loop the owner still exists and is its own last active popup again.
    EXPECT_EQ(GetLastActivePopup(ownerHwnd), ownerHwnd);
    DestroyWindow(ownerHwnd);
    // Two final messages: the dialog's on closing and the owner's here.
    EXPECT_EQ(g_finalMessages, 2);
}

TEST_F(WindowImplBaseTest, ModalDialogFromAWorkerThreadBlocksItUntilClosed) {
    std::atomic<HWND> hwnd{nullptr};
    std::atomic<bool> returned{false};
    UINT result = 99;
    std::thread worker([&] {
        EXPECT_TRUE(RunOnUiThreadAndWait([&] {
            auto* window = new TestWindow;
            // Runs on the UI thread inside RunOnUiThreadAndWait, so the worker stays blocked for
            // as long as ShowModal runs.
            hwnd = window->Create(nullptr, nullptr, kDialogStyle, WS_EX_WINDOWEDGE);
            window->CenterWindow();
            result = window->ShowModal();
        }));
        returned = true;
    });
    // The dialog's loop runs on this (the UI) thread: it is closed from inside it, by yet another
    // thread, as a download thread does.
    bool wasWaiting = false;
    std::thread closer;
    QTimer::singleShot(80, &watchdog_, [&] {
        // At 80 ms the dialog must be up and visible while the worker has not yet been released.
        wasWaiting = hwnd.load() && IsWindowVisible(hwnd.load()) && !returned.load();
        // WM_CLOSE's wParam of 3 becomes ShowModal's result. The closer thread is joined before
        // the test ends, because destroying a joinable std::thread terminates the program.
        closer = std::thread([&] { PostMessageW(hwnd.load(), WM_CLOSE, 3, 0); });
    });
    ASSERT_TRUE(WaitUntil([&] { return returned.load(); }));
    closer.join();
    EXPECT_TRUE(wasWaiting);
    worker.join();
    EXPECT_EQ(result, 3u);
    EXPECT_FALSE(IsWindow(hwnd.load()));
    EXPECT_EQ(g_finalMessages, 1);
}

TEST_F(WindowImplBaseTest, CaptionDragsTheWindow) {
    TestWindow* window = Open();
    HWND hwnd = window->GetHWND();
    SetWindowPos(hwnd, nullptr, 200, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    // The title widget gets a width only once laid out; a press before that would miss it.
    ASSERT_TRUE(WaitUntil([&] { return window->Find(L"title")->GetWidget()->width() > 0; }));
    QWidget* title = window->Find(L"title")->GetWidget();
    QWindow* handle = WindowWidget(hwnd)->windowHandle();
    // The point is taken in the top-level window's own coordinates, since QTest delivers these
    // events to the QWindow.
    QPoint start = title->mapTo(title->window(), QPoint(5, 5));
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, start);
    QTest::mouseMove(handle, start + QPoint(30, 20));
    // The window went with the pointer: it is over the same spot of the window again.
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, start);
    RECT rect;
    GetWindowRect(hwnd, &rect);
    // The window moved by the drag's (30, 20) from (200, 200).
    EXPECT_EQ(rect.left, 230);
    EXPECT_EQ(rect.top, 220);
    DestroyWindow(hwnd);
}

TEST_F(WindowImplBaseTest, MissingLayoutFailsTheCreationAndKeepsTheObject) {
    // The window lives on the stack: with no native window made, no final message ever deletes it.
    TestWindow window(L"missing.xml");
    EXPECT_EQ(window.Create(nullptr, nullptr, kDialogStyle, 0), nullptr);
    EXPECT_EQ(window.GetHWND(), nullptr);
    window.CenterWindow();
    // With no window created, CenterWindow does nothing visible and ShowModal returns 0 at once.
    EXPECT_EQ(window.ShowModal(), 0u);
    EXPECT_EQ(g_finalMessages, 0);
}

TEST_F(WindowImplBaseTest, MessageLoopEndsAtTheQuitMessage) {
    TestWindow* window = Open();
    HWND hwnd = window->GetHWND();
    // A close and then a quit are posted from another thread; MessageLoop returns after the quit,
    // and by then the window must be gone with one final message.
    std::thread poster([hwnd] {
        PostMessageW(hwnd, WM_CLOSE, 0, 0);
        PostQuitMessage(0);
    });
    CPaintManagerUI::MessageLoop();
    poster.join();
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(g_finalMessages, 1);
}

}  // namespace
