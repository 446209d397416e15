// The service's clock: seconds since 1970 by the system clock, moved by an optional offset.
//
// Code expiry and rate limits are hours and days long; to try them out without waiting, the
// configuration may name a file holding a whole number of seconds to add ("clock-offset-file").
// The file is read at every call, so changing it moves the clock of a running service. Without
// that key the clock is the system clock.
//
// Threads: any thread.
#pragma once

#include <cstdint>
#include <string>

class ServiceClock {
  public:
    explicit ServiceClock(std::string offsetFile = "");
    std::int64_t Now() const;

  private:
    std::string offsetFile_;
};
