// Launching an installer: detached, non-interactive, with the installer's options.
#include "upgrade/installer_launch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "../common/temp_home.h"

namespace {

namespace fs = std::filesystem;

// Reads the whole file into a string; a file that cannot be opened yields an empty string.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Polls up to 500 times at 10 ms, about five seconds, because the installer runs detached and
// there is no process to wait on; the result is whether the file exists after the last try.
bool WaitForFile(const fs::path& path) {
    for (int i = 0; i < 500 && !fs::exists(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return fs::exists(path);
}

void WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream(path) << text;
}

TEST(InstallerLaunchTest, RunsDetachedWithTheInstallerOptions) {
    const fs::path folder = TempHomeEnvironment::Root() / "launch";
    fs::create_directories(folder);
    // The script writes to ran.txt.part and renames it last, so WaitForFile sees the marker only
    // once all three lines are in it.
    const fs::path marker = folder / "ran.txt";
    const fs::path installer = folder / "setup.sh";
    // Records its arguments, its session and its standard input, then says it is done.
    WriteFile(installer,
              "#!/bin/sh\n"
              "echo \"$@\" > '" +
                  marker.string() +
                  ".part'\n"
                  "cut -d' ' -f6 /proc/$$/stat >> '" +
                  marker.string() +
                  ".part'\n"
                  "readlink /proc/$$/fd/0 >> '" +
                  marker.string() +
                  ".part'\n"
                  "mv '" +
                  marker.string() + ".part' '" + marker.string() + "'\n");
    // A prefix two levels deep that does not exist yet; the launch has to create it, as checked
    // below.
    const fs::path prefix = folder / "prefix" / "not-yet";
    ASSERT_TRUE(LaunchInstaller(installer, prefix));
    ASSERT_TRUE(WaitForFile(marker));
    std::istringstream lines(ReadFile(marker));
    std::string arguments, session, input;
    std::getline(lines, arguments);
    std::getline(lines, session);
    std::getline(lines, input);
    EXPECT_EQ(arguments, "--prefix=" + prefix.string() + " --skip-license --exclude-subdir");
    // Field 6 of /proc/PID/stat is the session id, so a number other than this process's session
    // means the installer was started in a session of its own.
    EXPECT_NE(std::stol(session), static_cast<long>(getsid(0)));
    EXPECT_EQ(input, "/dev/null");
    EXPECT_TRUE(fs::is_directory(prefix));
    // After the launch only the owner's read, write and execute bits remain on the installer.
    EXPECT_EQ(fs::status(installer).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST(InstallerLaunchTest, ReportsWhatCannotBeStarted) {
    const fs::path folder = TempHomeEnvironment::Root() / "launch-fails";
    fs::create_directories(folder);
    const fs::path garbage = folder / "garbage.bin";
    // The explicit length 17 takes exactly the literal's bytes, content that cannot be run; a file
    // that does not exist must fail the same way.
    WriteFile(garbage, std::string("\x7f"
                                   "ELF\x01\x02 not really",
                                   17));
    const fs::path prefix = folder / "prefix";
    EXPECT_FALSE(LaunchInstaller(garbage, prefix));
    EXPECT_FALSE(LaunchInstaller(folder / "missing.sh", prefix));
}

TEST(InstallerLaunchTest, UpgradesOutsideAnInstalledCopyGoToTheUsersOwnFolder) {
    // The test binary is not an installed copy, so the prefix is .local below the temporary home
    // root.
    EXPECT_EQ(InstallPrefixForUpgrade(), TempHomeEnvironment::Root().string() + "/.local");
}

}  // namespace
