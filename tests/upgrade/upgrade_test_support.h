// What the upgrade tests share: a real main window as the offer's owner (MainWindowTest), an
// installer script that records that it ran, the user's download folder, and download settings
// whose "end of the program" is recorded instead of ending the test.
#pragma once

#include <QObject>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "main_window_fixture.h"
#include "upgrade/download_settings.h"

class UpgradeTest : public MainWindowTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Writes an installer script of about `bytes` bytes that records its arguments in
    // InstallerRecord() when it runs. Returns its path.
    std::filesystem::path WriteInstaller(const std::string& name, std::size_t bytes = 4096);
    std::filesystem::path InstallerRecord() const { return home / "installer-ran.txt"; }
    // Waits for the installer's record; its text, or "" when it never ran.
    std::string WaitForInstallerRecord(int timeoutMs = 5000) const;
    // "Larkspindle/Temp" below the user's data folder.
    std::filesystem::path DownloadFolder() const;
    // The names in the download folder.
    std::vector<std::string> Downloaded() const;

    // Real downloads and launches; the end of the program only sets programEnded.
    DownloadSettings Settings();

    // The check as start-up runs it: on a thread of its own, this thread turning the event loop
    // (so that dialogs can be answered) until it returns. Returns its result, or -2 when it did
    // not end in time.
    int CheckAtStart(const DownloadSettings& settings, int timeoutMs = 20000);
    // The check as the menu runs it: on the UI thread.
    int CheckFromMenu(const DownloadSettings& settings) {
        return RunUpgradeCheckOnUiThread(settings);
    }

    // Confirms, once, the first shown dialog without an owner that has "msgConfirm", keeping its
    // text in dialogTexts. ("没有发现新版本!" has no owner, so it is no modal window of the
    // application and MainWindowTest's answers do not see it.)
    void ConfirmOwnerlessPrompt();

    std::atomic<bool> programEnded{false};

  private:
    QObject timers_;  // parent of the test's timers: they end with it
    int RunUpgradeCheckOnUiThread(const DownloadSettings& settings);
};

// Text of a file, "" when it cannot be read.
std::string FileText(const std::filesystem::path& path);
