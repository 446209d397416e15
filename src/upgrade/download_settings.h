// What the installer download needs from outside. The program uses the defaults; tests hand in
// their own folder, time-outs, launcher and ending.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

// What the upgrade reply promises about the installer; checked before it is launched.
struct InstallerCheck {
    std::string sha256;      // 64 hexadecimal digits; without them nothing is launched
    std::int64_t size = -1;  // in bytes; -1 when the reply gave none
};

struct DownloadSettings {
    // Where the installer goes; empty: "Larkspindle/Temp" below the user's data folder.
    std::string downloadFolder;
    // Giving up on a server that does not answer, or stops sending.
    std::chrono::seconds connectTimeout{10};
    std::chrono::seconds stallTimeout{30};
    // Starts the verified installer; true when it runs. Empty: LaunchInstaller into
    // InstallPrefixForUpgrade().
    std::function<bool(const std::string& installer)> launch;
    // Ends the program once the installer runs, or when a forced download is cancelled. Empty:
    // EndProgramForUpgrade. A replacement that returns lets the dialog close as after a failure.
    std::function<void()> endProgram;
};
