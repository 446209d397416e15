// The version rules, the download's file name and its progress rule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "upgrade/download_file_name.h"
#include "upgrade/download_progress.h"
#include "upgrade/own_version.h"
#include "upgrade/split_tokens.h"
#include "upgrade/version_compare.h"

namespace {

using Tokens = std::vector<std::string>;

TEST(SplitTokensTest, LeavesEmptyTokensOutAndTheTextAlone) {
    EXPECT_EQ(SplitTokens("1.1.0", "."), (Tokens{"1", "1", "0"}));
    EXPECT_EQ(SplitTokens("..1..2.0.", "."), (Tokens{"1", "2", "0"}));
    EXPECT_EQ(SplitTokens("a,b;;c", ",;"), (Tokens{"a", "b", "c"}));
    EXPECT_EQ(SplitTokens("abc", "."), (Tokens{"abc"}));
    EXPECT_EQ(SplitTokens("...", "."), Tokens{});
    EXPECT_EQ(SplitTokens("", "."), Tokens{});
    EXPECT_EQ(SplitTokens(nullptr, "."), Tokens{});
    char text[] = "2.0.1";
    SplitTokens(text, ".");
    EXPECT_STREQ(text, "2.0.1");
}

TEST(VersionCompareTest, OwnVersionIsThreeNumbers) {
    EXPECT_TRUE(ParseVersion(kOwnVersion).has_value()) << kOwnVersion;
}

// Each offered version against our own 1.1.0 (and 1.9.0 for the two-digit minor).
TEST(VersionCompareTest, OfferedAgainstOwn) {
    struct Case {
        const char* offered;
        const char* own;
        bool valid;
        bool newer;
    };
    const Case cases[] = {
        {"1.1.0", "1.1.0", true, false},             // the same
        {"1.0.9", "1.1.0", true, false},             // older revision line
        {"0.9.9", "1.1.0", true, false},             // older major
        {"1.1.1", "1.1.0", true, true},              // newer revision
        {"2.0.0", "1.1.0", true, true},              // newer major beats lower minor
        {"1.10.0", "1.9.0", true, true},             // fields are numbers, not text
        {"1.9.0", "1.10.0", true, false},            //
        {"1.1.0.9", "1.1.0", true, false},           // only three fields count
        {"1..2.0", "1.1.0", true, true},             // the empty field is skipped: 1.2.0
        {"1.1.01", "1.1.0", true, true},             // leading zeros are still numbers
        {"1.a.0", "1.1.0", false, false},            // not a number
        {"1.1.0beta", "1.1.0", false, false},        //
        {"1.-1.0", "1.1.0", false, false},           // signs are not versions
        {"2", "1.1.0", false, false},                // fewer than three fields
        {"2.0", "1.1.0", false, false},              //
        {"", "1.1.0", false, false},                 //
        {"1.99999999999.0", "1.1.0", false, false},  // beyond any int
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.offered) + " vs " + c.own);
        std::string why;
        const auto offered = ParseVersion(c.offered, &why);
        const auto own = ParseVersion(c.own);
        ASSERT_TRUE(own);
        EXPECT_EQ(offered.has_value(), c.valid);
        if (offered) {
            EXPECT_EQ(IsNewerVersion(*offered, *own), c.newer);
        } else {
            EXPECT_FALSE(why.empty());
        }
    }
    const auto gap = ParseVersion("1..2.0");
    ASSERT_TRUE(gap);
    EXPECT_EQ(gap->major, 1);
    EXPECT_EQ(gap->minor, 2);
    EXPECT_EQ(gap->revision, 0);
}

TEST(DownloadFileNameTest, LastSegmentOrTheFallback) {
    struct Case {
        const char* url;
        std::string name;
    };
    const std::string longName(kMaxInstallerNameBytes, 'a');
    const Case cases[] = {
        {"https://h/downloads/setup.sh", "setup.sh"},
        {"https://h/d/setup.sh?channel=beta", "setup.sh?channel=beta"},  // query included
        {"https://h/d/Palomarix%201.1.1.sh", "Palomarix 1.1.1.sh"},      // escapes decoded
        {"https://h/d/100%25.sh", "100%.sh"},
        {"https://h/d/odd%zz.sh", "odd%zz.sh"},    // not an escape
        {"https://h/d/", kFallbackInstallerName},  // empty
        {"https://h/d/.", kFallbackInstallerName},
        {"https://h/d/..", kFallbackInstallerName},
        {"https://h/d/%2e%2E", kFallbackInstallerName},              // ".." once decoded
        {"https://h/d/..%2f..%2fbin%2fsh", kFallbackInstallerName},  // a "/" once decoded
        {"https://h/d/..%5C..%5Cevil.exe", kFallbackInstallerName},  // a "\" once decoded
        {"https://h/d/a%00b", kFallbackInstallerName},               // control characters
        {"https://h/d/a%0Ab", kFallbackInstallerName},
        {"no-slash-at-all", "no-slash-at-all"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DownloadFileName(c.url), c.name) << c.url;
    }
    EXPECT_EQ(DownloadFileName("https://h/d/" + longName), longName);
    EXPECT_EQ(DownloadFileName("https://h/d/" + longName + "a"), kFallbackInstallerName);
}

TEST(DownloadProgressTest, WholePercentTruncated) {
    EXPECT_EQ(DownloadPercentage(0, 1000), 0);
    EXPECT_EQ(DownloadPercentage(9, 1000), 0);
    EXPECT_EQ(DownloadPercentage(10, 1000), 1);
    EXPECT_EQ(DownloadPercentage(999, 1000), 99);
    EXPECT_EQ(DownloadPercentage(1000, 1000), 100);
    EXPECT_EQ(DownloadPercentage(5, 0), 0);
    EXPECT_EQ(DownloadPercentage(std::int64_t{3} << 32, std::int64_t{4} << 32), 75);
}

// Byte by byte through a download, the dialog changes exactly once per whole percent; the last
// shown percentage carries over to the next download of the process.
TEST(DownloadProgressTest, ChangesOncePerWholePercent) {
    TakeNewPercentage(0);
    constexpr std::int64_t kLength = 12345;
    int shown = 0;
    for (std::int64_t received = 0; received <= kLength; ++received) {
        if (TakeNewPercentage(DownloadPercentage(received, kLength))) ++shown;
    }
    EXPECT_EQ(shown, 100);
    EXPECT_FALSE(TakeNewPercentage(100));
    EXPECT_TRUE(TakeNewPercentage(0));
}

}  // namespace
