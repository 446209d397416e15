/*
 * Tests the helpers that turn a folder and picked names into image entries, take a file name from
 * a path, and read a file's size, including sizes past 32 bits.
 */
#include "workspace/picked_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

TEST(PickedFilesTest, PathsAreTheFolderAndEachNameWithOneSlash) {
    struct Case {
        std::wstring folder;
        std::vector<std::wstring> names;
        std::vector<std::wstring> paths;
    };
    // 400 wide characters plus an extension, so a long non-ASCII name must pass through whole.
    const std::wstring longName = std::wstring(400, L'长') + L".heic";
    // A trailing slash on the folder is not doubled, and the root folder gives one slash. An empty
    // name ends the list: it and every name after it give no entry, so only /p/a.heic comes out.
    const Case cases[] = {
        {L"/home/u/photos", {L"a.heic"}, {L"/home/u/photos/a.heic"}},
        {L"/home/u/photos/", {L"a.heic"}, {L"/home/u/photos/a.heic"}},
        {L"/", {L"root.heic"}, {L"/root.heic"}},
        {L"/p",
         {L"1.heic", L"2.HEIF", L"3.heic", L"4.heic", L"5.heic"},
         {L"/p/1.heic", L"/p/2.HEIF", L"/p/3.heic", L"/p/4.heic", L"/p/5.heic"}},
        {L"/p", {L"a.heic", L"", L"after-the-end.heic"}, {L"/p/a.heic"}},
        {L"/very/" + std::wstring(300, L'd'),
         {longName},
         {L"/very/" + std::wstring(300, L'd') + L"/" + longName}},
    };
    for (const Case& c : cases) {
        auto images = PickedImagesOf(c.folder, c.names);
        // ASSERT rather than EXPECT, since the loop below indexes c.paths and c.names by the count
        // of images.
        ASSERT_EQ(images.size(), c.paths.size());
        for (std::size_t i = 0; i < images.size(); ++i) {
            EXPECT_EQ(images[i].sourcePath, c.paths[i]);
            // fileName is the name exactly as given, matched by index, which works because the
            // names kept are a prefix of c.names.
            EXPECT_EQ(images[i].fileName, c.names[i]);
        }
    }
}

TEST(PickedFilesTest, FileNameIsWhatFollowsTheLastSlash) {
    EXPECT_EQ(FileNameOfPath(L"/a.b/c.d.heic"), L"c.d.heic");
    EXPECT_EQ(FileNameOfPath(L"plain.heic"), L"plain.heic");
    // A path ending in a slash has an empty file name.
    EXPECT_EQ(FileNameOfPath(L"/dir/"), L"");
}

TEST(PickedFilesTest, SizeIsTheRealSizeBeyondFourGigabytes) {
    char folder[] = "/tmp/picked-files-XXXXXX";
    // mkdtemp fills in the XXXXXX in place, so folder holds the created directory's path
    // afterwards.
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::string big = std::string(folder) + "/big.heic";
    std::string small = std::string(folder) + "/small.heic";
    // 5 GiB does not fit in 32 bits, so a size cut to 32 bits would fail the check below.
    constexpr std::int64_t kFiveGiB = 5LL << 30;
    // Sparse: takes no disk space.
    FILE* f = std::fopen(big.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    // truncate grows the empty file to the full size without writing any data.
    ASSERT_EQ(truncate(big.c_str(), kFiveGiB), 0);
    f = std::fopen(small.c_str(), "w");
    std::fputs("12345", f);
    std::fclose(f);

    EXPECT_EQ(FileSizeOfPath(big), kFiveGiB);
    EXPECT_EQ(FileSizeOfPath(small), 5);
    // A missing file reads as size 0, not as an error.
    EXPECT_EQ(FileSizeOfPath(std::string(folder) + "/missing.heic"), 0);

    // The files go first, since rmdir removes only an empty directory.
    std::remove(big.c_str());
    std::remove(small.c_str());
    rmdir(folder);
}

}  // namespace
