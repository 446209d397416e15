/*
 * Builds the query suffix from wall-clock milliseconds.
 */
#include "common/timestamp.h"

#include <chrono>

std::string TimestampSuffix() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return TimestampSuffixAt(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

std::string TimestampSuffixAt(std::int64_t millisecondsSinceEpoch) {
    // The cast through uint64 to uint32 keeps the low 32 bits, so the number wraps about every
    // 49.7 days.
    const auto low32 =
        static_cast<std::uint32_t>(static_cast<std::uint64_t>(millisecondsSinceEpoch));
    return "?timestamp=" + std::to_string(low32);
}
