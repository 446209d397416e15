// The "ret" values of the service's replies. The desktop program tells the first six apart; the
// others are ours, listed with their HTTP statuses in README.md beside this file.
#pragma once

enum ResultCode : int {
    kOk = 0,
    kPhoneAlreadyRegistered = 400001,
    kNoSuchUser = 400002,
    kWrongCode = 600001,
    kNoValidCode = 600002,       // none asked for, expired or already used
    kCodeTriesUsedUp = 600003,   // too many wrong tries spoilt it
    kMalformedRequest = 100001,  // not a JSON object, or a member missing or of the wrong type
    kInvalidPhone = 100002,      // not 11 digits
    kInvalidPassword = 100003,   // empty or longer than kMaxPasswordBytes
    kInvalidFeedback = 100004,   // empty or too long
    kBodyTooLarge = 100005,
    kUnknownRequest = 100006,  // no such path or method
    kWrongPhoneOrPassword = 200001,
    kTooManyRequests = 429001,  // a rate limit; "data"."retry_after" says how long to wait
    kInternalError = 500001,
    kSmsNotSent = 500002,
};
