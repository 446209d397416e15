/*
 * Checks how text becomes an output format or a JPEG quality, and that the settings store's
 * allowed values match what these parsers accept. Parsing is strict: exact names, plain digits,
 * inclusive bounds.
 */
#include "convert/output_format.h"

#include <gtest/gtest.h>

#include <string>

#include "common/settings_store.h"
#include "common/text_convert.h"
#include "convert/encoder.h"

namespace {

// Only the exact lowercase names parse; each parsed format names itself back to the same text and
// gets an encoder.
TEST(OutputFormatTest, OnlyTheThreeNamesParse) {
    const struct {
        const char* text;
        std::optional<OutputFormat> format;
    } cases[] = {{"jpg", OutputFormat::kJpg}, {"png", OutputFormat::kPng},
                 {"bmp", OutputFormat::kBmp}, {"JPG", std::nullopt},
                 {"jpeg", std::nullopt},      {"", std::nullopt},
                 {"jpg ", std::nullopt}};
    for (const auto& c : cases) {
        EXPECT_EQ(ParseOutputFormat(c.text), c.format) << c.text;
        if (c.format) {
            EXPECT_EQ(OutputFormatName(*c.format), c.text);
            EXPECT_NE(EncoderFor(*c.format, 90, true), nullptr);
        }
    }
}

// Leading zeros are accepted, but any sign, space, stray character or empty text is refused, and
// an over-long number is rejected instead of wrapping.
TEST(OutputFormatTest, QualityIsAWholeNumberFromZeroToOneHundred) {
    const struct {
        const char* text;
        std::optional<int> quality;
    } cases[] = {{"0", 0},
                 {"100", 100},
                 {"75", 75},
                 {"007", 7},
                 {"101", std::nullopt},
                 {"-1", std::nullopt},
                 {"+5", std::nullopt},
                 {"", std::nullopt},
                 {"9x", std::nullopt},
                 {" 9", std::nullopt},
                 {"99999999999999999999", std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(ParseJpegQuality(c.text), c.quality) << c.text;
}

// The settings file and the engine must agree on what a stored choice may be.
TEST(OutputFormatTest, TheSettingsTableAllowsWhatTheEngineParses) {
    // Every format choice the settings table offers must parse here.
    for (const auto choice : kImageFormatChoices) {
        EXPECT_TRUE(ParseOutputFormat(WideToAnsi(std::wstring(choice))))
            << WideToAnsi(std::wstring(choice));
    }
    // One past each bound checks that the settings table and ParseJpegQuality draw the same
    // inclusive limits.
    for (const int quality : {kMinJpegQuality - 1, kMinJpegQuality, kDefaultJpegQuality,
                              kMaxJpegQuality, kMaxJpegQuality + 1}) {
        const std::string text = std::to_string(quality);
        EXPECT_EQ(IsAllowedSetting(kImageQualityKey, AnsiToWide(text)),
                  ParseJpegQuality(text).has_value())
            << quality;
    }
    EXPECT_FALSE(IsAllowedSetting(kImageFormatKey, L"gif"));
    EXPECT_FALSE(IsAllowedSetting(kImageExifKey, L"yes"));
    EXPECT_TRUE(IsAllowedSetting(kOutputDirKey, L"/any/folder"));
}

}  // namespace
