#include "platform/shell_open.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/utf8_codec.h"

namespace fs = std::filesystem;

namespace {

class ShellOpenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "shell-open-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        SetShellOpenHandler([this](const std::string& url) {
            opened.push_back(url);
            return answer;
        });
    }
    void TearDown() override {
        SetShellOpenHandler({});
        fs::remove_all(folder);
    }
    fs::path folder;
    std::vector<std::string> opened;
    bool answer = true;
};

TEST_F(ShellOpenTest, OpensExistingFilesFoldersAndWebPages) {
    std::string path = folder.string() + "/照片 1.jpg";
    std::ofstream(path) << "x";
    std::wstring file = DecodeUtf8(path);
    EXPECT_GT(ShellExecuteW(nullptr, L"open", file.c_str(), nullptr, nullptr, 1), 32);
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
    EXPECT_EQ(ShellExecuteW(nullptr, L"open", L"", nullptr, nullptr, 1), SE_ERR_FNF);
    EXPECT_EQ(
        ShellExecuteW(nullptr, L"edit", (folder / "a.jpg").wstring().c_str(), nullptr, nullptr, 1),
        SE_ERR_NOASSOC);
    EXPECT_TRUE(opened.empty());
    answer = false;  // no application takes it
    EXPECT_EQ(
        ShellExecuteW(nullptr, L"open", (folder / "a.jpg").wstring().c_str(), nullptr, nullptr, 1),
        SE_ERR_NOASSOC);
}

}  // namespace
