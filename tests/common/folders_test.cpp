/*
 * Tests CreateFolderPath, GetPerUserFolder and WriteWideLine against folders below the temporary
 * home that TempHomeEnvironment sets up. Each FoldersTest works in a fresh folder named after the
 * running test. Paths are built as wide strings through AnsiToWide, and standard output is
 * captured so that each test can check exactly what was logged. CreateFolderPath is expected to
 * return its argument unchanged, whether or not every level could be made.
 */
#include "common/folders.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "common/console_lines.h"
#include "common/text_convert.h"
#include "temp_home.h"

namespace fs = std::filesystem;

namespace {

// Goes through the same byte-to-wide conversion the tests apply to relative parts, so that built
// paths and returned paths compare in one encoding.
std::wstring Wide(const fs::path& path) {
    return AnsiToWide(path.string());
}

class FoldersTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Naming the folder after the current test keeps cases from seeing each other's folders;
        // create_directories also makes any missing parents.
        base = TempHomeEnvironment::Root() /
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(base);
    }
    fs::path base;
};

TEST_F(FoldersTest, CreatesEveryMissingLevel) {
    const struct {
        const char* relative;
        const char* deepest;
    } cases[] = {
        {"out/new/deeper", "out/new/deeper"},
        {"trailing/slash/", "trailing/slash"},
        {"double//slash", "double/slash"},
        {"\xE7\x85\xA7\xE7\x89\x87/\xE9/x",
         "\xE7\x85\xA7\xE7\x89\x87/\xE9/x"},  // UTF-8 and a Latin-1 byte
    };
    // Every level here can be made, so the captured output must stay empty; the deepest folder is
    // then checked by its byte path, which shows that doubled and trailing slashes collapse and
    // non-ASCII bytes pass through unchanged.
    for (const auto& c : cases) {
        const std::wstring path = Wide(base) + L"/" + AnsiToWide(c.relative);
        testing::internal::CaptureStdout();
        EXPECT_EQ(CreateFolderPath(path), path);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.relative;
        EXPECT_TRUE(fs::is_directory(base / c.deepest)) << c.relative;
    }
}

TEST_F(FoldersTest, EveryLevelThatFailsIsLoggedAndTheWalkGoesOn) {
    // A regular file stands where a folder is needed, so each level below it fails.
    std::ofstream(base / "file") << "not a folder";
    const std::wstring path = Wide(base) + L"/file/new/deeper";
    testing::internal::CaptureStdout();
    EXPECT_EQ(CreateFolderPath(path), path);
    const std::string log = testing::internal::GetCapturedStdout();
    const std::string narrow = WideToAnsi(path);
    // base/file already exists and is not reported; each of the two levels below it is. For
    // .../file/new/deeper the first line names .../file/new as fullPath and the second names the
    // whole path as curPath.
    EXPECT_EQ(log, "create dir error fullPath: " + narrow.substr(0, narrow.rfind('/')) +
                       "\ncreate dir error curPath: " + narrow + "\n");
}

TEST_F(FoldersTest, EmptyPathAndRootNeedNothing) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(CreateFolderPath(L""), L"");
    EXPECT_EQ(CreateFolderPath(L"/"), L"/");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(FoldersTest, PerUserFoldersLiveBelowTheDataFolder) {
    // TempHomeEnvironment points XDG_DATA_HOME at Root()/data, so the config folder lands below it
    // and is created on the way.
    const fs::path data = TempHomeEnvironment::Root() / "data";
    EXPECT_EQ(GetPerUserFolder(kConfigFolder), Wide(data / "Palomarix/Config"));
    EXPECT_TRUE(fs::is_directory(data / "Palomarix/Config"));

    // A relative XDG_DATA_HOME is not a valid setting; the default below the home folder counts.
    const std::string saved = std::getenv("XDG_DATA_HOME");
    ::setenv("XDG_DATA_HOME", "relative/data", 1);
    const std::wstring fallback = GetPerUserFolder(kDownloadFolder);
    ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    EXPECT_EQ(fallback, Wide(TempHomeEnvironment::Root() / ".local/share/Larkspindle/Temp"));
    EXPECT_TRUE(fs::is_directory(TempHomeEnvironment::Root() / ".local/share/Larkspindle/Temp"));
}

TEST(ConsoleLines, NarrowOutputStillWorksAfterAWideLine) {
    // A C stream that has taken wide output rejects byte output such as printf, so this checks
    // that WriteWideLine leaves stdout usable for narrow writes; the fflush puts the printf text
    // into the capture before it is read.
    testing::internal::CaptureStdout();
    WriteWideLine(L"create dir error curPath: /\u7167\u7247");
    std::printf("idleTaskImageList task_id: %d\n", 7);
    std::fflush(stdout);
    EXPECT_EQ(
        testing::internal::GetCapturedStdout(),
        "create dir error curPath: /\xE7\x85\xA7\xE7\x89\x87\nidleTaskImageList task_id: 7\n");
}

}  // namespace
