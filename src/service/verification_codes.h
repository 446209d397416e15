// SMS verification codes: six random digits, one per phone number and purpose at a time,
// stored only as a keyed hash, valid for a limited time, used once, and spoilt by too many
// wrong tries. New codes for one phone number are spaced and counted per day; the addresses
// asking for them are counted per hour.
//
// Threads: any thread.
#pragma once

#include <cstdint>
#include <string>

#include "service/service_clock.h"
#include "service/service_config.h"
#include "service/storage.h"

inline constexpr char kPurposeRegister[] = "register";
inline constexpr char kPurposeForgot[] = "forgot";

enum class CodeIssue { kIssued, kTooSoon, kTooManyForPhone, kTooManyFromAddress };
enum class CodeCheck { kAccepted, kWrong, kNoValidCode, kTooManyWrongTries };

class VerificationCodes {
  public:
    VerificationCodes(Storage& storage, const CodeLimits& limits, const ServiceClock& clock);

    // Makes a new code for phone and purpose, replacing the earlier one; `code` receives it for
    // delivery, `retryAfterSeconds` the wait when the request is refused.
    CodeIssue Issue(const std::string& phone, const std::string& purpose,
                    const std::string& address, std::string* code, int* retryAfterSeconds);
    // Checks `code`; an accepted code is used up.
    CodeCheck Use(const std::string& phone, const std::string& purpose, const std::string& code);

  private:
    std::string HashOf(const std::string& phone, const std::string& purpose,
                       const std::string& code) const;

    Storage& storage_;
    CodeLimits limits_;
    const ServiceClock& clock_;
    std::string key_;  // the hashes' secret key, kept in the database
};
