/*
 * Drives a real main window for GUI tests. SetUpTestSuite prepares a runtime folder, the GUI
 * application and the skin resources once per suite. SetUp clears settings and output, routes
 * shell opens into opened, and starts a 15 ms timer that answers modal dialogs in order from the
 * queued answers, keeping each dialog's text. Open creates the window and collects the task
 * queue's diagnostic lines under a lock that WaitForLinesBlocking waits on. StalledPhoto makes
 * named pipes whose reads block until ReleaseStalledPhotos opens a writer, so a conversion can be
 * held running; TearDown releases them before closing the window.
 */
#include "main_window_fixture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <thread>

#include "../common/temp_home.h"
#include "common/settings_store.h"
#include "common/text_convert.h"
#include "platform/shell_open.h"
#include "platform/window_widget.h"
#include "workspace/picked_files.h"

namespace fs = std::filesystem;

CControlUI* ControlIn(HWND hwnd, const std::wstring& name) {
    return FindControlInWindow(hwnd, name.c_str());
}

QWidget* ModalWindow() {
    return QApplication::activeModalWidget();
}

// A standard message box gives its text, a skin dialog gives its msgText control's text, and
// anything else gives an empty string.
QString DialogText(QWidget* dialog) {
    if (auto* box = qobject_cast<QMessageBox*>(dialog)) return box->text();
    if (CControlUI* text = ControlIn(WindowFromWidget(dialog), L"msgText")) {
        return QString::fromStdWString(text->GetText().str());
    }
    return {};
}

void PressDialogButton(QWidget* dialog, const std::wstring& skinButton) {
    if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
        // For a QMessageBox, only msgCancel maps to Cancel; any other skin name presses Ok.
        const bool cancel = skinButton == L"msgCancel";
        QAbstractButton* button = box->button(cancel ? QMessageBox::Cancel : QMessageBox::Ok);
        // In a void function, a failed ASSERT returns, so click() is never called on null.
        ASSERT_NE(button, nullptr);
        button->click();
        return;
    }
    CControlUI* button = ControlIn(WindowFromWidget(dialog), skinButton);
    ASSERT_NE(button, nullptr) << "no button " << QString::fromStdWString(skinButton).toStdString();
    ClickWidget(button->GetWidget());
}

void MainWindowTest::SetUpTestSuite() {
    const fs::path runtime = TempHomeEnvironment::Root() / "runtime";
    fs::create_directories(runtime);
    // The XDG runtime directory must belong to the user with mode 0700, which Qt checks.
    fs::permissions(runtime, fs::perms::owner_all);
    // Set before EnsureGuiApp so that the application sees it when it starts.
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    EnsureGuiApp();
    // Joining L"" to the source-folder literal makes the whole path one wide literal.
    CPaintManagerUI::SetResourcePath(L"" PALOMARIX_SOURCE_DIR "/skin/");
    ASSERT_TRUE(CResourceManager::GetInstance().LoadResource(L"res.xml"));
}

void MainWindowTest::SetUp() {
    home = TempHomeEnvironment::Root();
    outputFolder = home / "Pictures" / "Heic";
    // Each test starts from a fresh settings store and an empty output folder.
    fs::remove(WideToAnsi(GetConfigureIniPath()));
    fs::remove_all(outputFolder);
    // Shell opens are only recorded; openSucceeds decides what the code under test is told.
    SetShellOpenHandler([this](const std::string& url) {
        opened.push_back(url);
        return openSucceeds;
    });
    // watchdog_ owns the timer, so it stops when the fixture is destroyed.
    auto* poll = new QTimer(&watchdog_);
    poll->setInterval(15);
    QObject::connect(poll, &QTimer::timeout, poll, [this] { PollDialogs(); });
    poll->start();
}

void MainWindowTest::TearDown() {
    ReleaseStalledPhotos();
    CloseWindow();
    SetShellOpenHandler({});
}

CMainWnd* MainWindowTest::Open() {
    window = new CMainWnd;
    hwnd = window->Create(nullptr, L"Palomarix", 0x10CF0000, 0, 0, 0, 0, 0);
    // EXPECT rather than ASSERT, since ASSERT cannot return a value; the nullptr return lets
    // callers assert.
    EXPECT_NE(hwnd, nullptr);
    if (!hwnd) return nullptr;
    window->CenterWindow();
    ::ShowWindow(hwnd, SW_SHOWNORMAL);
    // The sink may be called from other threads, hence the lock and the notify after unlocking.
    window->Queue()->SetDiagnosticSink([this](const std::string& line) {
        {
            std::lock_guard<std::mutex> guard(linesLock_);
            lines_.push_back(line);
        }
        linesChanged_.notify_all();
    });
    return window;
}

bool MainWindowTest::WindowAlive() const {
    // IsWindow is false once the window has been destroyed, for example by the quit item.
    return hwnd && IsWindow(hwnd);
}

void MainWindowTest::CloseWindow() {
    if (WindowAlive()) DestroyWindow(hwnd);
    // The pointer is only dropped here; later helpers that use window must not run after this.
    window = nullptr;
    // The window's quit message ends the event loops of the thread. Let it pass, then run the
    // application loop once so that later loops (modal dialogs) run again.
    RunEventsFor(20);
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

void MainWindowTest::Click(const std::wstring& name) {
    CControlUI* control = Control(name);
    ASSERT_NE(control, nullptr) << QString::fromStdWString(name).toStdString();
    RunEventsFor(20);  // controls shown or added just now get their place
    ClickWidget(control->GetWidget(), ClickPoint(control));
}

// The row is found by its name, which is "item-" followed by the task id.
void MainWindowTest::ClickInRow(int taskId, const std::wstring& name) {
    auto* row = dynamic_cast<CContainerUI*>(Control(L"item-" + std::to_wstring(taskId)));
    ASSERT_NE(row, nullptr) << "no row " << taskId;
    CControlUI* control = row->FindSubControl(name.c_str());
    ASSERT_NE(control, nullptr);
    auto* list = dynamic_cast<CListUI*>(Control(L"image-list"));
    // The row is scrolled into view, and events are run so that layout settles before the click.
    list->EnsureVisible(list->GetItemIndex(row));
    RunEventsFor(20);
    ClickWidget(control->GetWidget(), ClickPoint(control));
}

QPoint MainWindowTest::ClickPoint(CControlUI* control) {
    // A check box takes clicks on its box and label only; the box sits at the left.
    if (dynamic_cast<CCheckBoxUI*>(control)) return QPoint(7, control->GetWidget()->height() / 2);
    return QPoint(-1, -1);
}

// Sleeps in 1 ms steps without turning the event loop, and returns false once the deadline has
// passed.
bool MainWindowTest::WaitForConvertingBlocking(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!window->IsConverting()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

fs::path MainWindowTest::StalledPhoto(const std::string& name) {
    const fs::path folder = home / "photos";
    fs::create_directories(folder);
    const fs::path path = folder / name;
    // mkfifo fails on an existing path, so anything left there is removed first.
    fs::remove(path);
    // A job that opens this pipe for reading blocks until a writer appears, which keeps the
    // conversion running.
    EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
    stalled_.push_back(path);
    return path;
}

void MainWindowTest::ReleaseStalledPhotos() {
    for (const fs::path& path : stalled_) {
        // A writer that comes and goes lets the job's open return and then read the end of the
        // file. It waits for the job's open, which may not have happened yet.
        std::thread([path] {
            // This open blocks until a reader opens the pipe, and closing it then gives the reader
            // end of file.
            int fd = open(path.c_str(), O_WRONLY);
            if (fd >= 0) close(fd);
        }).detach();
    }
    // Cleared so that TearDown's second call starts no more writers.
    stalled_.clear();
}

bool MainWindowTest::RowChecked(int taskId) const {
    auto* row = dynamic_cast<CContainerUI*>(Control(L"item-" + std::to_wstring(taskId)));
    auto* box = row ? dynamic_cast<CCheckBoxUI*>(row->FindSubControl(L"imageCheckBox")) : nullptr;
    // A missing row or check box counts as unchecked.
    return box && box->GetCheck();
}

bool MainWindowTest::VisibleInRow(int taskId, const std::wstring& name) const {
    auto* row = dynamic_cast<CContainerUI*>(Control(L"item-" + std::to_wstring(taskId)));
    CControlUI* control = row ? row->FindSubControl(name.c_str()) : nullptr;
    return control && control->IsVisible();
}

int MainWindowTest::RowCount() const {
    auto* list = dynamic_cast<CListUI*>(Control(L"image-list"));
    // -1 tells a missing list apart from an empty one.
    return list ? list->GetCount() : -1;
}

std::vector<fs::path> MainWindowTest::Photos(
    const std::vector<std::pair<std::string, std::string>>& copies) {
    const fs::path folder = home / "photos";
    fs::create_directories(folder);
    std::vector<fs::path> paths;
    for (const auto& [corpusFile, name] : copies) {
        const fs::path target = folder / name;
        // Copies corpus files under new names, replacing copies left by earlier calls.
        fs::copy_file(fs::path(PALOMARIX_CORPUS_DIR) / corpusFile, target,
                      fs::copy_options::overwrite_existing);
        paths.push_back(target);
    }
    return paths;
}

int MainWindowTest::AddPhoto(const fs::path& path) {
    // Passes the window the file name, the full path and the size, all widened; the return value
    // is AddImage's.
    return window->AddImage(AnsiToWide(path.filename().string()), AnsiToWide(path.string()),
                            FileSizeOfPath(path.string()));
}

void MainWindowTest::Answer(std::function<void(QWidget*)> answer) {
    // Answers are used in order, one for each modal dialog as it appears.
    answers_.push_back(std::move(answer));
}

bool MainWindowTest::WaitForAnswers(int timeoutMs) {
    // True once every queued answer has been used and no modal window remains.
    return WaitUntil([this] { return answers_.empty() && !ModalWindow(); }, timeoutMs);
}

void MainWindowTest::PollDialogs() {
    QWidget* dialog = ModalWindow();
    // lastAnswered_ keeps a dialog that is still closing from taking a second answer.
    if (!dialog || dialog == lastAnswered_ || answers_.empty() || !dialog->isVisible()) return;
    lastAnswered_ = dialog;
    dialogTexts.push_back(DialogText(dialog));
    auto answer = std::move(answers_.front());
    answers_.pop_front();
    // Not from inside the poll: Qt does not fire a timer again while its slot runs, so an answer
    // that opens a dialog of its own (a prompt after a click) would leave that one unanswered.
    QTimer::singleShot(0, &watchdog_, [answer = std::move(answer), target = QPointer(dialog)] {
        // The QPointer is null if the dialog closed before this ran, and then the answer is
        // dropped.
        if (target) answer(target);
    });
}

std::vector<std::string> MainWindowTest::Lines() {
    std::lock_guard<std::mutex> guard(linesLock_);
    return lines_;
}

bool MainWindowTest::WaitForLinesBlocking(const std::string& prefix, std::size_t count,
                                          int timeoutMs) {
    std::unique_lock<std::mutex> lock(linesLock_);
    return linesChanged_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        std::size_t seen = 0;
        // rfind(prefix, 0) == 0 tests for a prefix: with prefix "done" and lines "done 1",
        // "start", "done 2", seen is 2.
        for (const std::string& line : lines_) seen += line.rfind(prefix, 0) == 0;
        return seen >= count;
    });
}

bool MainWindowTest::WaitForBatchEnd(int timeoutMs) {
    return WaitUntil(
        [this] {
            CControlUI* start = Control(L"image-convert-start-btn");
            // The batch counts as ended only when the start button is visible again and the window
            // reports that it is not converting.
            return start && start->IsVisible() && !window->IsConverting();
        },
        timeoutMs);
}
