#include "service/service_clock.h"

#include <charconv>
#include <chrono>

#include "service/file_util.h"

ServiceClock::ServiceClock(std::string clockFile) : clockFile_(std::move(clockFile)) {}

std::int64_t ServiceClock::Now() const {
    const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    if (clockFile_.empty()) return now;
    std::string text;
    std::string error;
    if (!ReadWholeFile(clockFile_, 64, &text, &error)) return now;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    std::int64_t fixed = 0;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, fixed);
    if (result.ec != std::errc() || result.ptr != end || fixed <= 0) return now;
    return fixed;
}
