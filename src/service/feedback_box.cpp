/*
 * Stores feedback messages and refuses a sender once its address has reached the hourly limit.
 */
#include "service/feedback_box.h"

FeedbackBox::FeedbackBox(Storage& storage, const FeedbackLimits& limits, const ServiceClock& clock)
    : storage_(storage), limits_(limits), clock_(clock) {}

bool FeedbackBox::Store(const std::string& address, const std::string& content,
                        const std::string& contact) {
    const auto now = clock_.Now();
    auto session = storage_.Lock();
    // The window is the last 3600 seconds by the service clock, counted and extended in one
    // storage session. With perAddressPerHour = 10, an 11th message within the hour returns false
    // and is not stored.
    if (session.CountFeedbackFromAddress(address, now - 3600) >= limits_.perAddressPerHour) {
        return false;
    }
    session.AddFeedback(now, address, content, contact);
    return true;
}
