/*
 * Returns the current time in whole seconds since 1970. When an offset file is configured, it is
 * read again at each call and its number is added. A file that cannot be read, or that holds no
 * valid offset, leaves the plain system time.
 */
#include "service/service_clock.h"

#include <charconv>
#include <chrono>

#include "service/file_util.h"

ServiceClock::ServiceClock(std::string offsetFile) : offsetFile_(std::move(offsetFile)) {}

std::int64_t ServiceClock::Now() const {
    const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    if (offsetFile_.empty()) return now;
    std::string text;
    std::string error;
    // At most 64 bytes are asked for; a file that cannot be read leaves the clock unmoved.
    if (!ReadWholeFile(offsetFile_, 64, &text, &error)) return now;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    std::int64_t offset = 0;
    const char* end = text.data() + text.size();
    // from_chars takes a leading '-' but not '+', so "-3600" moves the clock an hour back while
    // "+3600" is ignored.
    const auto result = std::from_chars(text.data(), end, offset);
    // A value that is not a number, or one beyond a century, leaves the clock alone.
    if (result.ec != std::errc() || result.ptr != end || offset > 3'200'000'000LL ||
        offset < -3'200'000'000LL) {
        return now;
    }
    return now + offset;
}
