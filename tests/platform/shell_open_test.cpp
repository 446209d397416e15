#include "platform/shell_open.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include "platform/desktop_handler.h"
#include "platform/utf8_codec.h"

namespace fs = std::filesystem;

namespace {

class ShellOpenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the XXXXXX in place and needs a writable buffer, hence the std::string
        // copy.
        std::string pattern = (fs::temp_directory_path() / "shell-open-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        SetShellOpenHandler([this](const std::string& url) {
            opened.push_back(url);
            // answer lets a test make the handler decline, which ShellExecuteW reports as
            // SE_ERR_NOASSOC.
            return answer;
        });
    }
    void TearDown() override {
        // An empty handler sends ShellExecuteW back to the real opener.
        SetShellOpenHandler({});
        fs::remove_all(folder);
    }
    fs::path folder;
    std::vector<std::string> opened;
    bool answer = true;
};

TEST_F(ShellOpenTest, OpensExistingFilesFoldersAndWebPages) {
    // A non-ASCII name with a space checks the UTF-8 percent-encoding seen in opened[0].
    std::string path = folder.string() + "/照片 1.jpg";
    std::ofstream(path) << "x";
    std::wstring file = DecodeUtf8(path);
    // ShellExecuteW reports success as a value above 32.
    EXPECT_GT(ShellExecuteW(nullptr, L"open", file.c_str(), nullptr, nullptr, 1), 32);
    // A null verb opens as well.
    EXPECT_GT(ShellExecuteW(nullptr, nullptr, folder.wstring().c_str(), nullptr, nullptr, 1), 32);
    EXPECT_GT(ShellExecuteW(nullptr, L"open", L"https://example.org/help", nullptr, nullptr, 3),
              32);
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_EQ(opened[0], "file://" + folder.string() + "/%E7%85%A7%E7%89%87%201.jpg");
    EXPECT_EQ(opened[1], "file://" + folder.string());
    EXPECT_EQ(opened[2], "https://example.org/help");
}

TEST_F(ShellOpenTest, FailuresAreThirtyTwoOrLess) {
    std::ofstream(folder / "a.jpg") << "x";
    EXPECT_EQ(ShellExecuteW(nullptr, L"open", (folder / "gone.jpg").wstring().c_str(), nullptr,
                            nullptr, 1),
              SE_ERR_FNF);
    // An empty path counts as a missing file.
    EXPECT_EQ(ShellExecuteW(nullptr, L"open", L"", nullptr, nullptr, 1), SE_ERR_FNF);
    EXPECT_EQ(
        ShellExecuteW(nullptr, L"edit", (folder / "a.jpg").wstring().c_str(), nullptr, nullptr, 1),
        SE_ERR_NOASSOC);
    // None of the failures reached the handler.
    EXPECT_TRUE(opened.empty());
    answer = false;  // no application takes it
    EXPECT_EQ(
        ShellExecuteW(nullptr, L"open", (folder / "a.jpg").wstring().c_str(), nullptr, nullptr, 1),
        SE_ERR_NOASSOC);
}

// A desktop whose folders hold no application at all, the way a fresh XDG_DATA_DIRS does; the
// real opener is asked, not a stand-in.
class EmptyDesktopTest : public ShellOpenTest {
  protected:
    void SetUp() override {
        ShellOpenTest::SetUp();
        // Drops the recording handler installed by the base SetUp.
        SetShellOpenHandler({});
        for (const char* name : {"data-dirs", "data-home", "config-home", "config-dirs"}) {
            fs::create_directories(folder / name);
        }
        Point("XDG_DATA_DIRS", folder / "data-dirs");
        Point("XDG_DATA_HOME", folder / "data-home");
        Point("XDG_CONFIG_HOME", folder / "config-home");
        Point("XDG_CONFIG_DIRS", folder / "config-dirs");
        Point("BROWSER", "");
        // The opener falls back to web browsers for addresses; none is found on an empty PATH.
        Point("PATH", "/usr/bin:/bin");
    }
    void TearDown() override {
        // Restores every variable Point changed and unsets those that were absent.
        for (const auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        ShellOpenTest::TearDown();
    }
    void Point(const std::string& name, const fs::path& value) {
        const char* old = std::getenv(name.c_str());
        // Only the first old value is saved, so a variable pointed twice is still restored to its
        // value from before the test.
        if (!saved_.count(name))
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        setenv(name.c_str(), value.c_str(), 1);
    }
    // Makes `type` open with a do-nothing application of the test's desktop.
    void InstallViewerFor(const std::string& type) {
        fs::create_directories(folder / "data-home" / "applications");
        // Exec=true accepts the file and does nothing.
        std::ofstream(folder / "data-home" / "applications" / "palomarix-test-viewer.desktop")
            << "[Desktop Entry]\nType=Application\nName=Viewer\nExec=true %f\nMimeType=" << type
            << ";\n";
        // mimeapps.list makes the entry the default for type.
        std::ofstream(folder / "config-home" / "mimeapps.list")
            << "[Default Applications]\n"
            << type << "=palomarix-test-viewer.desktop\n";
    }

  private:
    std::map<std::string, std::optional<std::string>> saved_;
};

TEST_F(EmptyDesktopTest, NothingToOpenWithIsAFailure) {
    if (!fs::exists("/usr/bin/xdg-mime")) GTEST_SKIP() << "the desktop cannot be asked";
    const fs::path photo = folder / "a.jpg";
    std::ofstream(photo) << "\xFF\xD8\xFF\xE0";
    EXPECT_EQ(AskDesktopForHandler("file://" + photo.string()), DesktopAnswer::kNoHandler);
    EXPECT_EQ(ShellExecuteW(nullptr, L"open", photo.wstring().c_str(), nullptr, nullptr, 1),
              SE_ERR_NOASSOC);
    EXPECT_EQ(ShellExecuteW(nullptr, L"open", folder.wstring().c_str(), nullptr, nullptr, 1),
              SE_ERR_NOASSOC);
    // The web case is checked only where no fallback browser is installed.
    if (!fs::exists("/usr/bin/x-www-browser") && !fs::exists("/usr/bin/www-browser")) {
        EXPECT_EQ(ShellExecuteW(nullptr, L"open", L"https://example.org/help", nullptr, nullptr, 3),
                  SE_ERR_NOASSOC);
    }
}

TEST_F(EmptyDesktopTest, AnApplicationForTheTypeIsFound) {
    if (!fs::exists("/usr/bin/xdg-mime")) GTEST_SKIP() << "the desktop cannot be asked";
    const fs::path photo = folder / "a.jpg";
    std::ofstream(photo) << "\xFF\xD8\xFF\xE0";
    InstallViewerFor("image/jpeg");
    EXPECT_EQ(AskDesktopForHandler("file://" + photo.string()), DesktopAnswer::kHasHandler);
    // The viewer is for image/jpeg only, so the folder and a missing file still have no handler.
    EXPECT_EQ(AskDesktopForHandler("file://" + folder.string()), DesktopAnswer::kNoHandler);
    EXPECT_EQ(AskDesktopForHandler("file://" + (folder / "gone.jpg").string()),
              DesktopAnswer::kNoHandler);
    InstallViewerFor("inode/directory");
    EXPECT_EQ(AskDesktopForHandler("file://" + folder.string()), DesktopAnswer::kHasHandler);
}

}  // namespace
