/*
 * Checks how FailureToolTip turns a job's failure reason into tool-tip text. A recognised reason
 * gets a phrase for the user, then a newline, then the reason unchanged. An unrecognised reason is
 * shown alone, and an empty reason gets a fixed phrase.
 */
#include "workspace/failure_text.h"

#include <gtest/gtest.h>

namespace {

TEST(FailureTextTest, KnownReasonsGetTheUsersWordsBeforeTheJobsMessage) {
    struct Case {
        const char* reason;
        const wchar_t* words;  // nullptr: the message alone
    };
    const Case cases[] = {
        {"Input file is not an HEIF file", L"不是 HEIF 文件"},
        {"Could not read HEIF file: Invalid input: No 'ftyp' box", L"不是 HEIF 文件"},
        {"Input file is an unsupported HEIF file type", L"不是 HEIF 文件"},
        {"Could not read HEIF file: Invalid input: Unspecified: Unexpected end of file",
         L"文件已损坏"},
        {"Could not decode HEIF image: 0: Decoder plugin generated an error", L"文件已损坏"},
        {"File doesn't contain any images", L"文件已损坏"},
        {"Image is too large to convert: 30000 x 30000", L"图片过大"},
        {"Image too large for BMP: 70000 x 70000", L"图片过大"},
        {"Could not read HEIF file: Memory allocation error: Security limit exceeded", L"图片过大"},
        {"Can't open /out/IMG_1.jpg: Permission denied", L"无法写入输出目录"},
        {"Can't write /out/IMG_1.jpg: No space left on device", L"无法写入输出目录"},
        {"JPEG writer got no usable YCbCr 4:2:0 image", nullptr},
    };
    for (const Case& c : cases) {
        // Widens byte by byte, which gives the right text only for ASCII, and every reason in the
        // table is ASCII.
        const std::wstring message(c.reason, c.reason + std::char_traits<char>::length(c.reason));
        // For example, "File doesn't contain any images" expects its phrase, then "\n", then that
        // same sentence.
        const std::wstring expected = c.words ? std::wstring(c.words) + L"\n" + message : message;
        EXPECT_EQ(FailureToolTip(c.reason), expected) << c.reason;
    }
}

TEST(FailureTextTest, AFailureWithoutAReasonStillSaysSomething) {
    EXPECT_EQ(FailureToolTip(""), L"转换失败");
    // A reason whose path holds non-ASCII characters still gets the write-failure phrase and keeps
    // the path intact.
    EXPECT_EQ(FailureToolTip("Can't open /out/照片.jpg: Permission denied"),
              L"无法写入输出目录\nCan't open /out/照片.jpg: Permission denied");
}

}  // namespace
