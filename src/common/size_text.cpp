/*
 * Turns a byte count into the size column's short text, picking the unit by comparing it with
 * powers of 1024.
 */
#include "common/size_text.h"

#include <cinttypes>
#include <cstdio>

namespace {

constexpr std::int64_t kKilo = 1024;
constexpr std::int64_t kMega = kKilo * 1024;
constexpr std::int64_t kGiga = kMega * 1024;

std::wstring Widen(const char* ascii) {
    return std::wstring(ascii, ascii + std::char_traits<char>::length(ascii));
}

}  // namespace

std::wstring FormatSizeText(std::int64_t bytes) {
    char text[48];
    // Negative counts also take this branch and print as bytes.
    if (bytes < kKilo) {
        std::snprintf(text, sizeof text, "%" PRId64 "B", bytes);
    } else if (bytes < kMega) {
        // Whole kilobytes, truncated: 1536 bytes gives "1KB".
        std::snprintf(text, sizeof text, "%" PRId64 "KB", bytes / kKilo);
    } else if (bytes < kGiga) {
        // Multiplies by the reciprocal in float: 123456789 bytes becomes about 117.737, printed
        // "117.74M".
        const float megabytes = static_cast<float>(bytes) * (1.0f / static_cast<float>(kMega));
        std::snprintf(text, sizeof text, "%.2fM", static_cast<double>(megabytes));
    } else {
        const float gigabytes = static_cast<float>(bytes) * (1.0f / static_cast<float>(kGiga));
        std::snprintf(text, sizeof text, "%.2fG", static_cast<double>(gigabytes));
    }
    return Widen(text);
}
