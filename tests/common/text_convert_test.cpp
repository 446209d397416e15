/*
 * Tests AnsiToWide, WideToAnsi and WideToUtf8. Valid text must round-trip, with both narrow forms
 * agreeing on it; names that are not valid UTF-8 must come back byte for byte through AnsiToWide
 * and WideToAnsi, while WideToUtf8 output stays strict. Wide values with no encoding become the
 * replacement character, and every conversion stops at the first NUL.
 */
#include "common/text_convert.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(TextConvert, ValidTextRoundTripsThroughBothNarrowForms) {
    const std::wstring samples[] = {L"", L"plain.heic", L"照片/IMG_0001.HEIC",
                                    L"caf\u00e9 \U0001F4F7",
                                    L"\u007f\u0080\u07ff\u0800\uffff\U00010000\U0010FFFF"};
    for (const auto& wide : samples) {
        EXPECT_EQ(AnsiToWide(WideToAnsi(wide)), wide);
        EXPECT_EQ(WideToUtf8(wide), WideToAnsi(wide));
    }
    EXPECT_EQ(WideToUtf8(L"\u00e9\u4e2d"), "\xC3\xA9\xE4\xB8\xAD");
}

TEST(TextConvert, FileNamesThatAreNotUtf8SurviveARoundTrip) {
    // Each name holds bytes that are not valid UTF-8; converting must yield no '/' and give back
    // the same bytes.
    const std::string names[] = {
        "latin1-\xE9t\xE9.heic",  // Latin-1 bytes
        "\xC0\xAF",               // overlong "/" must not turn into a separator
        "\xED\xA0\x80",           // an encoded surrogate
        "\xF4\x90\x80\x80",       // beyond U+10FFFF
        "cut-\xE4\xB8",           // sequence cut short at the end
        "\xFF\xFE\x80",
    };
    for (const auto& name : names) {
        const std::wstring wide = AnsiToWide(name);
        EXPECT_EQ(wide.find(L'/'), std::wstring::npos);
        EXPECT_EQ(WideToAnsi(wide), name);
        // Text for other programs never carries the raw bytes.
        const std::string strict = WideToUtf8(wide);
        // Strict output read back again must hold no value in the surrogate range.
        const std::wstring reread = AnsiToWide(strict);
        EXPECT_TRUE(std::none_of(reread.begin(), reread.end(),
                                 [](wchar_t c) { return c >= 0xD800 && c <= 0xDFFF; }))
            << "strict output for " << name.size() << "-byte name is not valid UTF-8";
    }
}

TEST(TextConvert, WideCharactersWithoutAnEncodingBecomeTheReplacementCharacter) {
    const std::wstring unencodable = {static_cast<wchar_t>(0xD800), L'a',
                                      static_cast<wchar_t>(0x110000)};
    EXPECT_EQ(WideToAnsi(unencodable),
              "\xEF\xBF\xBD"
              "a\xEF\xBF\xBD");
    EXPECT_EQ(WideToUtf8(std::wstring{static_cast<wchar_t>(0xDC80)}), "\xEF\xBF\xBD");
}

TEST(TextConvert, ConversionsStopAtTheFirstNul) {
    EXPECT_EQ(WideToAnsi(std::wstring(L"ab\0cd", 5)), "ab");
    EXPECT_EQ(AnsiToWide(std::string("ab\0cd", 5)), L"ab");
    // The byte after the NUL must not complete the sequence, so the result equals converting the
    // lone first byte.
    EXPECT_EQ(AnsiToWide(std::string("\xC3\0\xA9", 3)), AnsiToWide("\xC3"));
}

}  // namespace
