// A real main window on the offscreen platform, with the user's folders in a temporary home, the
// desktop's "open" recorded instead of launched, the queue's lines captured, and the modal
// dialogs answered as a user would.
#pragma once

#include <gtest/gtest.h>

#include <QPoint>
#include <QPointer>
#include <QString>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "gui_test.h"
#include "workspace/main_wnd.h"

class QWidget;

// The control named so in a window (rows included, windows it owns not); nullptr when there is
// none.
CControlUI* ControlIn(HWND hwnd, const std::wstring& name);
// The modal window on top, or nullptr.
QWidget* ModalWindow();
// The text a modal dialog shows: a skin dialog's "msgText" or a system message box's text.
QString DialogText(QWidget* dialog);
// Presses a skin dialog's button ("msgConfirm", "msgCancel") or a system box's OK / Cancel.
void PressDialogButton(QWidget* dialog, const std::wstring& skinButton);

class MainWindowTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Creates and shows the main window as start-up does.
    CMainWnd* Open();
    // Destroys the window if it is still there and lets its quit message pass.
    void CloseWindow();
    bool WindowAlive() const;

    CControlUI* Control(const std::wstring& name) const { return ControlIn(hwnd, name); }
    void Click(const std::wstring& name);
    void ClickInRow(int taskId, const std::wstring& name);
    bool RowChecked(int taskId) const;
    bool VisibleInRow(int taskId, const std::wstring& name) const;
    int RowCount() const;

    // Copies corpus files into the temporary home under the given names; returns their paths.
    std::vector<std::filesystem::path> Photos(
        const std::vector<std::pair<std::string, std::string>>& copies);
    int AddPhoto(const std::filesystem::path& path);
    // A photo whose job cannot read it (and so keeps running) until ReleaseStalledPhotos: a
    // named pipe nobody writes to yet. Released at the latest when the test ends.
    std::filesystem::path StalledPhoto(const std::string& name);
    void ReleaseStalledPhotos();

    // Each modal dialog that opens is handed to the next answer in line, which returns once it
    // has acted; the text of every dialog is kept.
    void Answer(std::function<void(QWidget*)> answer);
    void AnswerSkinDialog(const std::wstring& button) {
        Answer([button](QWidget* dialog) { PressDialogButton(dialog, button); });
    }
    bool WaitForAnswers(int timeoutMs = 8000);

    // The queue's trace lines so far (any thread may add to them).
    std::vector<std::string> Lines();
    // Blocks the UI thread (no events run) until `count` lines starting with `prefix` were
    // printed; true when they were.
    bool WaitForLinesBlocking(const std::string& prefix, std::size_t count, int timeoutMs = 10000);
    bool WaitForBatchEnd(int timeoutMs = 30000);
    // Blocks the UI thread until a job has been started (is in the busy list).
    bool WaitForConvertingBlocking(int timeoutMs = 10000);

    std::filesystem::path home;
    std::filesystem::path outputFolder;  // the default, below the temporary home
    CMainWnd* window = nullptr;
    HWND hwnd = nullptr;
    std::vector<std::string> opened;  // addresses the desktop was asked to open
    bool openSucceeds = true;
    std::vector<QString> dialogTexts;

  private:
    void PollDialogs();
    static QPoint ClickPoint(CControlUI* control);

    std::vector<std::filesystem::path> stalled_;

    std::deque<std::function<void(QWidget*)>> answers_;
    QPointer<QWidget> lastAnswered_;
    std::mutex linesLock_;
    std::condition_variable linesChanged_;
    std::vector<std::string> lines_;
    ModalWatchdog watchdog_{20000};
};
