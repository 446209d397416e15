// Feedback messages: stored with their time and the sender's address, a few per address and
// hour.
//
// Threads: any thread.
#pragma once

#include <string>

#include "service/service_clock.h"
#include "service/service_config.h"
#include "service/storage.h"

class FeedbackBox {
  public:
    FeedbackBox(Storage& storage, const FeedbackLimits& limits, const ServiceClock& clock);
    // False when the address has sent its share for this hour.
    bool Store(const std::string& address, const std::string& content, const std::string& contact);

  private:
    Storage& storage_;
    FeedbackLimits limits_;
    const ServiceClock& clock_;
};
