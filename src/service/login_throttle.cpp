/*
 * Keeps three failure counters per login attempt in storage. There is one for the phone and
 * address together, one for the phone and one for the address, each with its own free-failure
 * allowance. RecordFailure raises each counter and may set its blockedUntil, SecondsToWait reports
 * the longest of the remaining blocks, and RecordSuccess clears the two counters that involve the
 * phone.
 */
#include "service/login_throttle.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace {

// Each counter's key and how many failures it forgives.
std::array<std::pair<std::string, int>, 3> Counters(const std::string& phone,
                                                    const std::string& address,
                                                    const LoginLimits& limits) {
    // The prefixes keep the three kinds of keys apart, so a phone and an address with the same
    // text still get different counters.
    return {{{"phone+address:" + phone + "@" + address, limits.freeFailuresPerPhoneAndAddress},
             {"phone:" + phone, limits.freeFailuresPerPhone},
             {"address:" + address, limits.freeFailuresPerAddress}}};
}

}  // namespace

LoginThrottle::LoginThrottle(Storage& storage, const LoginLimits& limits, const ServiceClock& clock)
    : storage_(storage), limits_(limits), clock_(clock) {}

int LoginThrottle::SecondsToWait(const std::string& phone, const std::string& address) {
    const std::int64_t now = clock_.Now();
    std::int64_t wait = 0;
    auto session = storage_.Lock();
    for (const auto& [key, free] : Counters(phone, address, limits_)) {
        const auto counter = session.FindFailures(key);
        if (counter && counter->blockedUntil > now) {
            wait = std::max(wait, counter->blockedUntil - now);
        }
    }
    // The reported wait is the longest of the three blocks, never more than maxDelaySeconds.
    return static_cast<int>(std::min<std::int64_t>(wait, limits_.maxDelaySeconds));
}

void LoginThrottle::RecordFailure(const std::string& phone, const std::string& address) {
    const std::int64_t now = clock_.Now();
    auto session = storage_.Lock();
    for (const auto& [key, free] : Counters(phone, address, limits_)) {
        FailureCounter counter = session.FindFailures(key).value_or(FailureCounter{});
        // A counter whose last failure is at least forgetAfterSeconds old starts again from zero.
        if (now - counter.lastFailure >= limits_.forgetAfterSeconds) counter = FailureCounter{};
        // The count is capped at 1 << 20, so the increment can never overflow int.
        counter.failures = std::min(counter.failures + 1, 1 << 20);
        counter.lastFailure = now;
        if (counter.failures >= free) {
            // The free-th failure waits firstDelay, each later one twice as long as the last.
            const int doublings = std::min(counter.failures - free, 30);
            const std::int64_t delay = std::min<std::int64_t>(
                static_cast<std::int64_t>(limits_.firstDelaySeconds) << doublings,
                limits_.maxDelaySeconds);
            counter.blockedUntil = now + delay;
        }
        session.PutFailures(key, counter);
    }
}

void LoginThrottle::RecordSuccess(const std::string& phone, const std::string& address) {
    const auto counters = Counters(phone, address, limits_);
    auto session = storage_.Lock();
    // The address's own counter stays: one good account must not reset a guesser's count.
    session.ClearFailures(counters[0].first);
    // Index 1 is the phone-only counter; index 2, the address counter, is left as it is.
    session.ClearFailures(counters[1].first);
}
