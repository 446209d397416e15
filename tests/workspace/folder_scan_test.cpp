/*
 * Tests ScanFolderForImages and HasHeifExtension against a temporary folder made fresh for each
 * test. The scan is expected to list only direct entries whose last extension is heic, heif or hif
 * in any case, including a directory with such a name but nothing from subfolders. Entries come in
 * name order without regard to case, with size, full path and an empty output path. A path that is
 * not a readable folder gives an empty list.
 */
#include "workspace/folder_scan.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "common/text_convert.h"

namespace fs = std::filesystem;

namespace {

class FolderScanTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so the pattern must be a writable string and data()
        // is passed.
        std::string pattern = fs::temp_directory_path() / "palomarix-scan-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override { fs::remove_all(folder); }
    void MakeFile(const std::string& name, std::size_t size = 1) {
        std::ofstream(folder / name, std::ios::binary) << std::string(size, 'x');
    }
    fs::path folder;
};

TEST_F(FolderScanTest, TakesTheHeifExtensionsInAnyCaseInNameOrder) {
    MakeFile("b.HEIF", 5);
    MakeFile("a.heic", 3);
    MakeFile("c.Heic");
    MakeFile("DSC0001.HIF", 6);
    MakeFile("k.hiff");
    MakeFile("d.jpg");
    MakeFile("e");
    MakeFile("heic");
    MakeFile("g.tar.heic", 7);
    MakeFile("h.heic.jpg");
    // A 40-character extension must not be taken.
    MakeFile("i." + std::string(40, 'x'));
    MakeFile("C.heif", 2);
    // Its first byte is above every ASCII letter, so it sorts last.
    MakeFile("\xE9t\xE9.heic", 4);  // a Latin-1 name
    // A directory with a HEIF name is listed like a file, and sub/inner.heic below is not.
    fs::create_directory(folder / "f.heif");
    fs::create_directory(folder / "sub");
    MakeFile("sub/inner.heic");

    const std::wstring wideFolder = AnsiToWide(folder.string());
    const auto items = ScanFolderForImages(wideFolder);
    std::vector<std::wstring> names;
    for (const auto& item : items) names.push_back(item.fileName);
    EXPECT_EQ(names,
              (std::vector<std::wstring>{L"a.heic", L"b.HEIF", L"c.Heic", L"C.heif", L"DSC0001.HIF",
                                         L"f.heif", L"g.tar.heic", AnsiToWide("\xE9t\xE9.heic")}));
    // Indices follow the sorted order: 0 is a.heic (3 bytes), 1 is b.HEIF (5), 4 is DSC0001.HIF
    // (6), 6 is g.tar.heic (7).
    ASSERT_EQ(items.size(), 8u);
    EXPECT_EQ(items[0].sourcePath, wideFolder + L"/a.heic");
    EXPECT_EQ(items[0].fileSize, 3);
    EXPECT_EQ(items[1].fileSize, 5);
    EXPECT_EQ(items[4].fileSize, 6);
    EXPECT_EQ(items[6].fileSize, 7);
    // Converting back must give the original bytes, so the Latin-1 name survives the round trip.
    EXPECT_EQ(WideToAnsi(items[7].sourcePath), (folder / "\xE9t\xE9.heic").string());
    EXPECT_TRUE(items[0].outputPath.empty());

    // A trailing slash must not double the separator in sourcePath.
    const auto withSlash = ScanFolderForImages(wideFolder + L"/");
    ASSERT_EQ(withSlash.size(), 8u);
    EXPECT_EQ(withSlash[0].sourcePath, wideFolder + L"/a.heic");
}

TEST_F(FolderScanTest, AFolderThatCannotBeReadGivesNothing) {
    // The two-argument form returns whether the folder could be read and empties items either way;
    // the leftover entry shows that it clears.
    std::vector<ImageItem> items{ImageItem{}};
    EXPECT_TRUE(ScanFolderForImages(AnsiToWide(folder.string()), items)) << "empty but readable";
    EXPECT_TRUE(items.empty());

    MakeFile("plain.heic");
    // A missing path, a regular file and an empty string are each not a readable folder.
    const std::wstring unreadable[] = {AnsiToWide((folder / "missing").string()),
                                       AnsiToWide((folder / "plain.heic").string()), L""};
    for (const auto& path : unreadable) {
        // The leftover entry is put back before each call, so clearing is checked every time.
        items.assign(1, ImageItem{});
        EXPECT_FALSE(ScanFolderForImages(path, items));
        EXPECT_TRUE(items.empty());
        EXPECT_TRUE(ScanFolderForImages(path).empty());
    }
}

// Only the text after the last dot counts: ".heic" qualifies, while "heic" with no dot and "a." do
// not.
TEST(HeifExtension, TakesAnyLetterCaseAfterTheLastDot) {
    const struct {
        const wchar_t* name;
        bool heif;
    } cases[] = {{L"a.heic", true},      {L"a.HEIC", true}, {L"a.heif", true},
                 {L"a.HEIF", true},      {L"a.Heic", true}, {L"a.hEiC", true},
                 {L"C0001.HIF", true},   {L"a.hif", true},  {L"a.Hif", true},
                 {L"a.hiff", false},     {L"a.hi", false},  {L"a.jpg", false},
                 {L"a.heic.png", false}, {L"heic", false},  {L".heic", true},
                 {L"a.", false},         {L"", false}};
    for (const auto& c : cases) EXPECT_EQ(HasHeifExtension(c.name), c.heif) << c.name;
}

}  // namespace
