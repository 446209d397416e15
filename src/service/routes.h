// The service's requests: what each path accepts and answers.
//
// | path                          | method    | answer                                        |
// |-------------------------------|-----------|-----------------------------------------------|
// | /v1/login                     | POST      | the account record in "data"                  |
// | /v1/register, /v1/forgot      | POST      | "ret" only                                    |
// | /v1/smsnotify/{register,forgot}/PHONE | GET | a code to the outbox; 2xx only when sent   |
// | /v1/feedback                  | POST      | "ret" only                                    |
// | /v1/upgrade_check             | POST      | the upgrade manifest in "data"                |
// | /help, /help/audio            | GET       | HTML pages                                    |
// | /downloads/NAME               | GET, HEAD | the installer NAME                            |
//
// Threads: handlers run on the server's thread pool, any number at once.
#pragma once

#include <httplib.h>

#include <string>

#include "service/feedback_box.h"
#include "service/login_throttle.h"
#include "service/passwords.h"
#include "service/service_config.h"
#include "service/sms_outbox.h"
#include "service/static_files.h"
#include "service/upgrade_manifest.h"
#include "service/verification_codes.h"

// Longest password accepted: 32 characters of up to four bytes each.
inline constexpr std::size_t kMaxPasswordBytes = 128;

struct ServiceParts {
    const ServiceConfig& config;
    const ServiceClock& clock;
    Storage& storage;
    Passwords& passwords;
    VerificationCodes& codes;
    LoginThrottle& logins;
    SmsOutbox& outbox;
    FeedbackBox& feedback;
    UpgradeManifestSource& manifest;
    HelpPages& help;
    Downloads& downloads;
};

// Registers every handler, the error and exception handlers and (when configured) the log.
void InstallRoutes(httplib::Server& server, ServiceParts& parts);

// Whether `phone` is 11 ASCII digits.
bool IsPhoneNumber(const std::string& phone);
