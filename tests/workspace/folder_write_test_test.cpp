/*
 * Tests CanCreateFilesIn on a temporary folder made for each test. A writable folder passes and is
 * left empty, paths that are not writable folders fail, and a user's file that already has the
 * name the write test uses is kept as it was.
 */
#include "workspace/folder_write_test.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

class FolderWriteTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "write-test-XXXXXX").string();
        // mkdtemp rewrites the X's in place and gives a unique folder, which TearDown removes with
        // everything in it.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override { fs::remove_all(folder); }
    fs::path folder;
};

TEST_F(FolderWriteTest, WritableFolderPassesAndKeepsNothing) {
    EXPECT_TRUE(CanCreateFilesIn(folder.string()));
    EXPECT_TRUE(fs::is_empty(folder));
}

// Tests may run as root, for whom permission bits stop nothing: use places no one can write.
TEST_F(FolderWriteTest, FoldersNobodyCanWriteFail) {
    std::ofstream(folder / "plain-file") << "x";
    // A regular file is not a folder, so no file can be created in it.
    EXPECT_FALSE(CanCreateFilesIn((folder / "plain-file").string()));
    EXPECT_FALSE(CanCreateFilesIn((folder / "missing").string()));
    // /proc refuses new entries even to root, so this fails whoever runs the tests.
    EXPECT_FALSE(CanCreateFilesIn("/proc"));
}

TEST_F(FolderWriteTest, AUsersFileOfTheTestNameSurvives) {
    std::ofstream(folder / "PalomarixTmp") << "mine";
    // The check must still pass although a file with that name already exists.
    EXPECT_TRUE(CanCreateFilesIn(folder.string()));
    std::ifstream kept(folder / "PalomarixTmp");
    std::string text;
    kept >> text;
    EXPECT_EQ(text, "mine");
    // Exactly one entry remains: the user's file, with nothing left behind by the check.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

}  // namespace
