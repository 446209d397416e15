// Starting the program while it runs: the real executable as the second process, this test as
// the first.
#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QWidget>

#include "app/instance_hand_over.h"
#include "main_window_fixture.h"
#include "platform/single_instance.h"
#include "platform/window_widget.h"
#include "workspace/prompts.h"

namespace {

class SingleInstanceAppTest : public MainWindowTest {
  protected:
    // Runs the program to its end, the event loop turning meanwhile so that this process can
    // answer; returns its exit code, -1 when it crashed or did not end.
    int RunSecondStart() {
        QProcess second;
        second.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        second.start(PALOMARIX_EXECUTABLE, QStringList());
        if (!second.waitForStarted()) return -1;
        const bool ended = WaitUntil([&] { return second.state() == QProcess::NotRunning; }, 20000);
        if (!ended || second.exitStatus() != QProcess::NormalExit) {
            second.kill();
            second.waitForFinished();
            return -1;
        }
        return second.exitCode();
    }
    static constexpr char kLock[] = "PalomarixProcessMutex";
};

TEST_F(SingleInstanceAppTest, SecondStartBringsTheMinimisedWindowAndThenItsDialogForward) {
    Open();
    SingleInstance first(kLock);
    ASSERT_TRUE(first.TryLock());
    ASSERT_TRUE(first.Listen(BringMarkedWindowForward));

    ShowWindow(hwnd, SW_MINIMIZE);
    ASSERT_TRUE(WaitUntil([this] { return IsIconic(hwnd); }));
    EXPECT_EQ(RunSecondStart(), 0);
    EXPECT_TRUE(WaitUntil([this] { return !IsIconic(hwnd) && IsWindowVisible(hwnd); }));
    EXPECT_EQ(GetForegroundWindow(), hwnd);

    // With a dialog of the window open, the dialog comes to the front, also after the user
    // went to another program.
    HWND dialogWindow = nullptr;
    Answer([&](QWidget* dialog) {
        dialogWindow = WindowFromWidget(dialog);
        QWidget otherProgram;
        otherProgram.show();
        otherProgram.activateWindow();
        ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == &otherProgram; }));
        EXPECT_EQ(RunSecondStart(), 0);
        EXPECT_TRUE(WaitUntil([&] { return GetForegroundWindow() == dialogWindow; }));
        PressDialogButton(dialog, L"msgConfirm");
    });
    ShowPromptBox(window, L"请先添加heic文件!");
    EXPECT_NE(dialogWindow, nullptr);
}

TEST_F(SingleInstanceAppTest, SecondStartBeforeTheWindowIsMarkedEndsQuietly) {
    Open();
    SingleInstance first(kLock);
    ASSERT_TRUE(first.TryLock());  // the lock is taken, the window not yet marked
    ShowWindow(hwnd, SW_MINIMIZE);
    ASSERT_TRUE(WaitUntil([this] { return IsIconic(hwnd); }));
    EXPECT_EQ(RunSecondStart(), 0);
    RunEventsFor(100);
    EXPECT_TRUE(IsIconic(hwnd)) << "nothing came forward";
}

}  // namespace
