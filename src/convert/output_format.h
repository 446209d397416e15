// The output formats and the JPEG quality range, parsed in one place. The texts "jpg", "png" and
// "bmp" are what the settings file, the format combo and a job's format string hold; everything
// that takes a format from outside asks ParseOutputFormat, and EncoderFor (convert/encoder.h)
// makes the writer for the result.
#pragma once

#include <optional>
#include <string_view>

enum class OutputFormat { kJpg, kPng, kBmp };

inline constexpr int kMinJpegQuality = 0;
inline constexpr int kMaxJpegQuality = 100;
inline constexpr int kDefaultJpegQuality = 90;

// "jpg", "png" or "bmp" exactly; nothing else.
std::optional<OutputFormat> ParseOutputFormat(std::string_view text);
std::string_view OutputFormatName(OutputFormat format);

bool IsJpegQuality(long quality);
// Decimal digits only, within the range.
std::optional<int> ParseJpegQuality(std::string_view text);
