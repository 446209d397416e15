// The service's clock: seconds since 1970.
//
// Code expiry and rate limits are minutes, hours and days long; to try them out without waiting
// and without a second ticking in between, the configuration may name a file holding the time
// to use ("clock-file"), read at every call: changing the file moves the clock of a running
// service. Without that key, or while the file holds no number, the clock is the system clock.
//
// Threads: any thread.
#pragma once

#include <cstdint>
#include <string>

class ServiceClock {
  public:
    explicit ServiceClock(std::string clockFile = "");
    std::int64_t Now() const;

  private:
    std::string clockFile_;
};
