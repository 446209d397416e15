// Growing delays after failed logins, counted per phone number and client address together,
// per phone number and per client address.
//
// A login is refused without looking at the password while any of its three counters asks to
// wait. After a counter's free failures each further failure doubles its wait, up to a maximum;
// a counter forgets its failures once none came for a while, and a successful login clears the
// counters of its phone number. So a guesser slows down quickly, while someone failing on
// purpose against another person's number delays that number's logins at most for the maximum
// wait, never for good.
//
// Threads: any thread.
#pragma once

#include <string>

#include "service/service_clock.h"
#include "service/service_config.h"
#include "service/storage.h"

class LoginThrottle {
  public:
    LoginThrottle(Storage& storage, const LoginLimits& limits, const ServiceClock& clock);

    // 0 when a login may be tried now, else the seconds to wait.
    int SecondsToWait(const std::string& phone, const std::string& address);
    void RecordFailure(const std::string& phone, const std::string& address);
    void RecordSuccess(const std::string& phone, const std::string& address);

  private:
    Storage& storage_;
    LoginLimits limits_;
    const ServiceClock& clock_;
};
