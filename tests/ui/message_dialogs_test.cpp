/*
 * Runs the program's message and prompt dialogs modally over an owner window. A timer fires once
 * each dialog is showing, checks that the dialog is frameless, outlined, shadowed and shows its
 * text, then clicks one of its buttons so ShowModal returns that button's code. The suite loads
 * the skin resources once, and each test gets a fresh owner window that is destroyed afterwards. A
 * last test checks the hex colour parser against the dialog shadow colour.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <atomic>
#include <thread>

#include "dialogs/dialog_frame.h"
#include "dialogs/message_box_dialog.h"
#include "dialogs/prompt_box_dialog.h"
#include "gui_test.h"
#include "platform/ui_thread.h"
#include "platform/window_widget.h"

namespace {

// The asking window of the tests: a dialog of its own, left open.
class OwnerWindow : public WindowImplBase {
  public:
    LPCTSTR GetWindowClassName() const override { return L"OwnerWindow"; }
    // The skin is given as inline markup rather than a file name; one empty layout is enough for
    // an owner.
    CDuiString GetSkinFile() override {
        return L"<Window size=\"500,400\"><VerticalLayout/></Window>";
    }
};

CControlUI* ControlIn(HWND hwnd, LPCTSTR name) {
    return FindControlInWindow(hwnd, name);
}

// The dialog casts its shadow: a layered window 4 pixels larger on every side, below it.
void ExpectShadowAround(HWND dialog) {
    RECT box;
    GetWindowRect(dialog, &box);
    // Only the first layered top-level window whose parent is the dialog is checked, then the
    // function returns; finding none fails the test.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        HWND hwnd = WindowFromWidget(widget);
        if (!hwnd || GetParent(hwnd) != dialog ||
            !(GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_LAYERED))
            continue;
        RECT shadow;
        GetWindowRect(hwnd, &shadow);
        EXPECT_TRUE(IsWindowVisible(hwnd));
        EXPECT_EQ(shadow.left, box.left - 4);
        EXPECT_EQ(shadow.top, box.top - 4);
        EXPECT_EQ(shadow.right, box.right + 4);
        EXPECT_EQ(shadow.bottom, box.bottom + 4);
        return;
    }
    ADD_FAILURE() << "no shadow window";
}

class MessageDialogsTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        EnsureGuiApp();
        // The shadow window class is registered before any dialog opens, and the skin path and
        // res.xml are loaded so the dialogs find their layouts.
        CWndShadow::InitShadowClass(nullptr);
        CPaintManagerUI::SetResourcePath(L"" PALOMARIX_SOURCE_DIR "/skin/");
        ASSERT_TRUE(CResourceManager::GetInstance().LoadResource(L"res.xml"));
    }
    void SetUp() override {
        // Each test gets a new owner, so a dialog that closed or disturbed its owner cannot carry
        // over into the next test.
        owner_.Create(nullptr, L"owner", UI_WNDSTYLE_DIALOG, 0);
        ASSERT_NE(owner_.GetHWND(), nullptr);
    }
    void TearDown() override { DestroyWindow(owner_.GetHWND()); }

    // Opens the dialog as the program does and, once it shows, clicks `button` in it.
    UINT Run(WindowImplBase* dialog, LPCTSTR button, HWND parent, CDuiString* textShown = nullptr) {
        HWND hwnd = dialog->Create(parent, nullptr, UI_WNDSTYLE_DIALOG, UI_WNDSTYLE_EX_DIALOG,
                                   CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT);
        EXPECT_NE(hwnd, nullptr);
        dialog->CenterWindow();
        // Fires 40 ms later from inside the modal loop that ShowModal starts below, while Run is
        // still blocked there, so the copied hwnd, button and textShown pointer are still valid;
        // with watchdog_ as context the callback is dropped if the watchdog goes first.
        QTimer::singleShot(40, &watchdog_, [=] {
            EXPECT_FALSE(GetWindowLongW(hwnd, GWL_STYLE) & WS_CAPTION);
            HRGN region = CreateRectRgn(0, 0, 0, 0);
            // A window region whose corner (0, 0) lies outside shows a shaped outline; the shadow
            // is checked next, around the window's rectangle.
            EXPECT_NE(GetWindowRgn(hwnd, region), RGN_ERROR) << "the shadow needs the outline";
            EXPECT_FALSE(PtInRegion(region, 0, 0));
            DeleteRgn(region);
            ExpectShadowAround(hwnd);
            // The text is read before the click, while the dialog still exists.
            if (textShown) *textShown = ControlIn(hwnd, L"msgText")->GetText();
            CControlUI* control = ControlIn(hwnd, button);
            ASSERT_NE(control, nullptr) << "no " << QString::fromWCharArray(button).toStdString();
            ClickWidget(control->GetWidget());
        });
        // Returns only after the timer's click has closed the dialog, with that button's close
        // code.
        return dialog->ShowModal();
    }

    OwnerWindow owner_;
    ModalWatchdog watchdog_;
};

TEST_F(MessageDialogsTest, MessageBoxAnswersOneForConfirmAndZeroForCancel) {
    const struct {
        LPCTSTR button;
        UINT result;
    } cases[] = {{L"msgConfirm", 1}, {L"msgCancel", 0}, {L"closebtn", 0}};
    for (const auto& c : cases) {
        CDuiString shown;
        EXPECT_EQ(Run(new MessageBoxDialog(&owner_, L"正在转换中,确定要退出吗?"), c.button,
                      owner_.GetHWND(), &shown),
                  c.result)
            << QString::fromWCharArray(c.button).toStdString();
        EXPECT_EQ(shown, L"正在转换中,确定要退出吗?");
    }
    // Whatever the answer, closing the dialog must leave the owner window open.
    EXPECT_TRUE(IsWindow(owner_.GetHWND()));
}

TEST_F(MessageDialogsTest, PromptBoxShowsItsTextAndAnswersOne) {
    CDuiString shown;
    EXPECT_EQ(Run(new PromptBoxDialog(&owner_, L"请先添加heic文件!"), L"msgConfirm",
                  owner_.GetHWND(), &shown),
              1u);
    EXPECT_EQ(shown, L"请先添加heic文件!");
}

TEST_F(MessageDialogsTest, PromptWithoutParentFromAWorkerThread) {
    std::atomic<bool> done{false};
    UINT result = 99;
    // The upgrade check's way: its thread waits while the UI thread runs the dialog.
    std::thread upgradeCheck([&] {
        // The worker blocks here until the UI thread has run the dialog to its end; result starts
        // at 99 so a dialog that never ran shows up as a mismatch.
        EXPECT_TRUE(RunOnUiThreadAndWait([&] {
            result = Run(new PromptBoxDialog(&owner_, L"没有发现新版本!"), L"msgConfirm", nullptr);
        }));
        done = true;
    });
    // The main thread is the UI thread: the dialog runs on it while it waits here for the worker
    // to finish.
    ASSERT_TRUE(WaitUntil([&] { return done.load(); }));
    upgradeCheck.join();
    EXPECT_EQ(result, 1u);
}

TEST(DialogFrameTest, ShadowColourIsParsedWithRedInTheLowByte) {
    // COLORREF keeps red in the low byte, so "#FF0000" becomes 0x000000FF; a string without the
    // leading '#' parses to 0.
    EXPECT_EQ(ParseHexColor(kDialogShadowColor), COLORREF(0x009D9D9E));
    EXPECT_EQ(ParseHexColor(L"#FF0000"), COLORREF(0x000000FF));
    EXPECT_EQ(ParseHexColor(L"9E9D9D"), COLORREF(0));
}

}  // namespace
