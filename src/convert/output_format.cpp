/*
 * Maps format names to OutputFormat and back through one table, and parses JPEG quality text
 * strictly.
 */
#include "convert/output_format.h"

#include <charconv>

namespace {

struct FormatName {
    OutputFormat format;
    std::string_view name;
};
constexpr FormatName kFormatNames[] = {
    {OutputFormat::kJpg, "jpg"},
    {OutputFormat::kPng, "png"},
    {OutputFormat::kBmp, "bmp"},
};

}  // namespace

std::optional<OutputFormat> ParseOutputFormat(std::string_view text) {
    for (const auto& entry : kFormatNames) {
        if (entry.name == text) return entry.format;
    }
    return std::nullopt;
}

std::string_view OutputFormatName(OutputFormat format) {
    for (const auto& entry : kFormatNames) {
        if (entry.format == format) return entry.name;
    }
    // A format missing from kFormatNames falls back to the name "jpg".
    return "jpg";
}

bool IsJpegQuality(long quality) {
    return quality >= kMinJpegQuality && quality <= kMaxJpegQuality;
}

std::optional<int> ParseJpegQuality(std::string_view text) {
    // from_chars accepts a leading minus, so "-0" would otherwise pass as 0; a non-digit first
    // character such as "-", "+" or a space is refused here.
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    long quality = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), quality);
    // Trailing text, as in "90%", leaves end short of the string's end; a value too large for long
    // reports an error.
    if (error != std::errc() || end != text.data() + text.size() || !IsJpegQuality(quality)) {
        return std::nullopt;
    }
    return static_cast<int>(quality);
}
