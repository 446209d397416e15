/*
 * Table tests for FormatSizeText and for the timestamp suffix, both the fixed-value form and the
 * form that reads the current clock.
 */
#include <gtest/gtest.h>

#include "common/size_text.h"
#include "common/timestamp.h"

namespace {

TEST(SizeText, FollowsTheUnitBoundariesAndSinglePrecisionRounding) {
    const struct {
        std::int64_t bytes;
        const wchar_t* text;
    } cases[] = {
        {0, L"0B"},
        {1023, L"1023B"},
        {1024, L"1KB"},
        {1535, L"1KB"},
        {1048575, L"1023KB"},
        {1048576, L"1.00M"},
        {1572864, L"1.50M"},
        {123456789, L"117.74M"},
        {1073741823, L"1024.00M"},  // rounds up in single precision
        {1073741824, L"1.00G"},
        {5000000000, L"4.66G"},
        {-5, L"-5B"},
        {-5000000000, L"-5000000000B"},
        {INT64_MAX, L"8589934592.00G"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatSizeText(c.bytes), c.text) << c.bytes;
}

TEST(Timestamp, KeepsTheLow32BitsOfTheMilliseconds) {
    // The suffix keeps milliseconds modulo 2^32: 1700000000123 - 395 * 4294967296 = 3487918203.
    EXPECT_EQ(TimestampSuffixAt(1700000000123), "?timestamp=3487918203");
    EXPECT_EQ(TimestampSuffixAt(0), "?timestamp=0");
    EXPECT_EQ(TimestampSuffixAt(4294967296), "?timestamp=0");
    EXPECT_EQ(TimestampSuffixAt(4294967295), "?timestamp=4294967295");
}

TEST(Timestamp, CurrentSuffixIsTheClockInMilliseconds) {
    const auto now = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    const auto before = static_cast<std::uint32_t>(now());
    const std::string suffix = TimestampSuffix();
    const auto after = static_cast<std::uint32_t>(now());
    ASSERT_EQ(suffix.rfind("?timestamp=", 0), 0u);
    const auto value = static_cast<std::uint32_t>(std::stoul(suffix.substr(11)));
    EXPECT_EQ(std::to_string(value), suffix.substr(11)) << "no leading zeros";
    // Unsigned subtraction gives the time elapsed since before even if the 32-bit value wrapped
    // between reads.
    EXPECT_LE(value - before, after - before);  // unsigned: also holds across a wrap-around
}

}  // namespace
