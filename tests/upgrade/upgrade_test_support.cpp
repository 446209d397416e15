/*
 * Gives each upgrade test a fresh start on top of the main window fixture, plus helpers for
 * running and watching the check. SetUp removes the installer record and the download folder,
 * opens the window, and then waits for the window's own start-up check to end, so that check
 * cannot overlap a test's check. WriteInstaller's script writes a .part file and renames it onto
 * InstallerRecord(), so WaitForInstallerRecord, which polls only for the file to exist, never
 * reads half a record. CheckAtStart runs the check on a worker thread while this thread turns the
 * event loop. ConfirmOwnerlessPrompt answers dialogs that the fixture's modal polling does not
 * see.
 */
#include "upgrade_test_support.h"

#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>

#include "common/folders.h"
#include "common/text_convert.h"
#include "platform/window_widget.h"
#include "upgrade/upgrade_check.h"

namespace fs = std::filesystem;

// When the file cannot be opened, rdbuf() is null and inserting it sets failbit, so the result is
// empty; WaitForInstallerRecord returns "" after a time-out this way.
std::string FileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void UpgradeTest::SetUp() {
    MainWindowTest::SetUp();
    // A record left by an earlier test would make WaitForInstallerRecord return at once, and old
    // downloads would show up in Downloaded(); removing a missing path is no error.
    fs::remove(InstallerRecord());
    fs::remove_all(DownloadFolder());
    programEnded = false;
    ASSERT_NE(Open(), nullptr);
    // The window's own check at start (against a port where nothing listens) is over before a
    // test makes its own.
    ASSERT_TRUE(WaitForUpgradeCheckThreads(std::chrono::seconds(15)));
}

void UpgradeTest::TearDown() {
    MainWindowTest::TearDown();
}

fs::path UpgradeTest::WriteInstaller(const std::string& name, std::size_t bytes) {
    const fs::path folder = home / "published";
    fs::create_directories(folder);
    const fs::path path = folder / name;
    // The arguments go to a .part file first and are then moved onto the record's name, so the
    // record appears complete in one step.
    std::string script =
        "#!/bin/sh\n"
        "# A stand-in installer: it records its arguments.\n"
        "echo \"$@\" > '" +
        InstallerRecord().string() +
        ".part'\n"
        "mv '" +
        InstallerRecord().string() + ".part' '" + InstallerRecord().string() +
        "'\n"
        "exit 0\n";
    while (script.size() < bytes) script += "# padding so that the download takes many chunks\n";
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete when its path is returned.
    std::ofstream(path, std::ios::binary) << script;
    return path;
}

std::string UpgradeTest::WaitForInstallerRecord(int timeoutMs) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Polls every 10 ms and reads the record whether or not it appeared before the deadline.
    while (!fs::exists(InstallerRecord()) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return FileText(InstallerRecord());
}

fs::path UpgradeTest::DownloadFolder() const {
    const char* data = std::getenv("XDG_DATA_HOME");
    // With XDG_DATA_HOME unset, the base is empty and the result is kDownloadFolder relative to
    // the current directory.
    return fs::path(data ? data : "") / WideToAnsi(kDownloadFolder);
}

std::vector<std::string> UpgradeTest::Downloaded() const {
    std::vector<std::string> names;
    std::error_code error;
    // The error_code overload makes a missing folder give an empty list instead of throwing.
    for (const auto& entry : fs::directory_iterator(DownloadFolder(), error))
        names.push_back(entry.path().filename().string());
    // Sorted so that tests can compare against a fixed vector.
    std::sort(names.begin(), names.end());
    return names;
}

DownloadSettings UpgradeTest::Settings() {
    DownloadSettings settings;
    // The lambda holds this, so these settings must not outlive the fixture.
    settings.endProgram = [this] { programEnded = true; };
    return settings;
}

int UpgradeTest::CheckAtStart(const DownloadSettings& settings, int timeoutMs) {
    // -2 is also the value returned on a time-out.
    std::atomic<int> result{-2};
    std::atomic<bool> done{false};
    std::thread check([&] {
        result = RunUpgradeCheck(window, false, settings);
        done = true;
    });
    const bool ended = WaitUntil([&] { return done.load(); }, timeoutMs);
    // The thread must be joined whatever happens, because destroying a joinable std::thread
    // terminates the program, so open dialogs are closed to let the check return.
    if (!ended) {
        // Close whatever is open so that the thread can end.
        for (QWidget* widget : QApplication::topLevelWidgets()) widget->close();
        WaitUntil([&] { return done.load(); }, 10000);
    }
    check.join();
    // A check that ends only after the windows were closed still reports -2, so a late result is
    // not taken for one in time.
    return ended ? result.load() : -2;
}

void UpgradeTest::ConfirmOwnerlessPrompt() {
    auto* poll = new QTimer(&timers_);
    // Each tick looks for a visible top-level widget whose native window has no parent and that
    // holds msgConfirm.
    QObject::connect(poll, &QTimer::timeout, poll, [this, poll] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            HWND dialog = WindowFromWidget(widget);
            if (!widget->isVisible() || !dialog || GetParent(dialog) ||
                !ControlIn(dialog, L"msgConfirm"))
                continue;
            // The timer stops at the first match, so only one prompt is confirmed; timers_ owns
            // it, so an unstopped timer still goes away with the fixture.
            poll->stop();
            dialogTexts.push_back(DialogText(widget));
            PressDialogButton(widget, L"msgConfirm");
            return;
        }
    });
    poll->start(15);
}

int UpgradeTest::RunUpgradeCheckOnUiThread(const DownloadSettings& settings) {
    // Runs synchronously with true as the second argument; any dialog it opens must be answered by
    // timers already running on this thread.
    return RunUpgradeCheck(window, true, settings);
}
