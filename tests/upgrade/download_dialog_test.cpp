// The download dialog with stand-in download jobs: progress reaches the controls, and however
// the dialog is closed the download thread is stopped and joined before the dialog is gone.
#include "upgrade/download_dialog.h"

#include <gtest/gtest.h>

#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>

#include "dialogs/wnd_shadow.h"
#include "gui_test.h"
#include "platform/window_widget.h"
#include "ui/ui.h"

namespace {

using namespace std::chrono_literals;

class OwnerWindow : public WindowImplBase {
  public:
    LPCTSTR GetWindowClassName() const override { return L"OwnerWindow"; }
    CDuiString GetSkinFile() override {
        return L"<Window size=\"500,400\"><VerticalLayout/></Window>";
    }
};

// A job that shows the given percentages, then waits for the cancel, and takes a little while
// to end after it, as a transfer does.
struct SlowJob {
    std::vector<int> percentages;
    std::shared_ptr<std::atomic<bool>> ended = std::make_shared<std::atomic<bool>>(false);

    DownloadJob Job() const {
        return [percentages = percentages, ended = ended](const DownloadDialogLink& dialog) {
            for (int percent : percentages) dialog.ShowPercentage(percent);
            while (!dialog.Cancelled()) std::this_thread::sleep_for(5ms);
            std::this_thread::sleep_for(150ms);
            ended->store(true);
            dialog.Finished();
        };
    }
};

class DownloadDialogTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        EnsureGuiApp();
        CWndShadow::InitShadowClass(nullptr);
        CPaintManagerUI::SetResourcePath(L"" PALOMARIX_SOURCE_DIR "/skin/");
        ASSERT_TRUE(CResourceManager::GetInstance().LoadResource(L"res.xml"));
    }
    void SetUp() override {
        owner_.Create(nullptr, L"owner", UI_WNDSTYLE_DIALOG, 0);
        ASSERT_NE(owner_.GetHWND(), nullptr);
    }
    void TearDown() override { DestroyWindow(owner_.GetHWND()); }

    HWND Open(DownloadDialog* dialog) {
        HWND hwnd =
            dialog->Create(owner_.GetHWND(), nullptr, UI_WNDSTYLE_DIALOG, UI_WNDSTYLE_EX_DIALOG,
                           CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT);
        EXPECT_NE(hwnd, nullptr);
        dialog->CenterWindow();
        return hwnd;
    }

    OwnerWindow owner_;
    ModalWatchdog watchdog_;
};

TEST_F(DownloadDialogTest, ShowsProgressAndCancelEndsTheThreadBeforeTheDialog) {
    SlowJob job{{1, 7, 42}};
    auto* dialog = new DownloadDialog(&owner_, 0, job.Job());
    HWND hwnd = Open(dialog);
    auto* slider = dynamic_cast<CSliderUI*>(FindControlInWindow(hwnd, L"download-slider"));
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->GetMinValue(), 0);
    EXPECT_EQ(slider->GetMaxValue(), 100);
    bool stillOpenAfterClick = false;
    QTimer::singleShot(0, &watchdog_, [&] {
        ASSERT_TRUE(WaitUntil(
            [&] { return FindControlInWindow(hwnd, L"download-text")->GetText() == L"42%"; }));
        EXPECT_EQ(slider->GetValue(), 42);
        ClickWidget(FindControlInWindow(hwnd, L"cancel")->GetWidget());
        // The dialog waits for its thread to see the cancel.
        RunEventsFor(30);
        stillOpenAfterClick = IsWindow(hwnd) && !job.ended->load();
    });
    EXPECT_EQ(dialog->ShowModal(), 1u);
    EXPECT_TRUE(stillOpenAfterClick);
    EXPECT_TRUE(job.ended->load());
    EXPECT_FALSE(IsWindow(hwnd));
}

// The system's close while downloading is a cancel; a dialog destroyed outright (its owner went
// away) still waits for the thread.
TEST_F(DownloadDialogTest, ClosedOrDestroyedOtherwiseCancelsAndJoins) {
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroyed" : "closed");
        SlowJob job;
        auto* dialog = new DownloadDialog(&owner_, 1, job.Job());
        HWND hwnd = Open(dialog);
        QTimer::singleShot(50, &watchdog_, [&] {
            if (destroy) {
                DestroyWindow(hwnd);
                EXPECT_TRUE(job.ended->load()) << "the thread outlived its dialog";
            } else {
                PostMessageW(hwnd, WM_CLOSE, 0, 0);
            }
        });
        const UINT result = dialog->ShowModal();
        if (!destroy) {
            EXPECT_EQ(result, 1u);
        }
        EXPECT_TRUE(job.ended->load());
        EXPECT_FALSE(IsWindow(hwnd));
    }
}

// A job that has ended the transfer for good reasons (a failure) closes the dialog with 1
// without any cancel.
TEST_F(DownloadDialogTest, JobThatFinishesClosesTheDialog) {
    std::atomic<bool> sawCancel{true};
    auto* dialog = new DownloadDialog(&owner_, 0, [&](const DownloadDialogLink& link) {
        sawCancel = link.Cancelled();
        link.Finished();
    });
    Open(dialog);
    EXPECT_EQ(dialog->ShowModal(), 1u);
    EXPECT_FALSE(sawCancel.load());
}

}  // namespace
