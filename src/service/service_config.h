// The service's configuration: "service.ini" in its data folder.
//
// Every key has a safe default, so a key left out reads as its default; a value that is present
// but not allowed (not a number, out of range) stops the service at start with a message naming
// the key. The upgrade manifest is read separately (upgrade_manifest.h), since it may change
// while the service runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "service/ini_file.h"

inline constexpr char kServiceIniName[] = "service.ini";
inline constexpr char kDatabaseName[] = "accounts.sqlite";
inline constexpr char kOutboxName[] = "sms-outbox.jsonl";
inline constexpr char kDownloadsFolderName[] = "downloads";
inline constexpr char kCaCertificateName[] = "ca.pem";
inline constexpr char kServerCertificateName[] = "server.pem";
inline constexpr char kServerKeyName[] = "server-key.pem";
inline constexpr int kDefaultPort = 18443;

struct PasswordLimits {
    unsigned long long argon2Passes = 2;        // OWASP's minimum with 19 MiB
    std::size_t argon2MemoryBytes = 19u << 20;  // 19 MiB
};

struct CodeLimits {
    int lifetimeSeconds = 600;   // a code is valid this long
    int maxWrongTries = 5;       // then it is no longer valid
    int intervalSeconds = 60;    // between two codes for one phone
    int perPhonePerDay = 5;      // codes for one phone in 24 hours
    int perAddressPerHour = 20;  // codes asked for from one client address in an hour
};

// Failed logins make the next attempts wait: after `free...` failures each further failure
// doubles the wait, starting at `firstDelaySeconds`, up to `maxDelaySeconds`. Counters forget
// failures after `forgetAfterSeconds` without one, so nobody can lock an account for good.
struct LoginLimits {
    int freeFailuresPerPhoneAndAddress = 5;
    int freeFailuresPerPhone = 20;    // from every address together
    int freeFailuresPerAddress = 30;  // for every phone together
    int firstDelaySeconds = 2;
    int maxDelaySeconds = 900;
    int forgetAfterSeconds = 3600;
};

struct FeedbackLimits {
    int perAddressPerHour = 10;
    std::size_t maxContentBytes = 16384;
    std::size_t maxContactBytes = 256;
};

struct ServiceConfig {
    std::string dataDir;
    std::string listenHost = "127.0.0.1";
    int listenPort = kDefaultPort;
    std::string certificateFile;  // absolute
    std::string privateKeyFile;   // absolute
    int threads = 8;
    std::size_t maxBodyBytes = 65536;
    std::string publicUrl;  // base of download links; "" = the address the client used
    std::string helpDir;    // absolute; the built-in pages when not set
    bool logRequests = true;
    std::string clockOffsetFile;  // absolute or ""; see service_clock.h
    std::string smsCommand;       // "" = the outbox file
    PasswordLimits passwords;
    CodeLimits codes;
    LoginLimits logins;
    FeedbackLimits feedback;

    std::string DatabaseFile() const { return dataDir + "/" + kDatabaseName; }
    std::string OutboxFile() const { return dataDir + "/" + kOutboxName; }
    std::string DownloadsDir() const { return dataDir + "/" + kDownloadsFolderName; }
    std::string IniFilePath() const { return dataDir + "/" + kServiceIniName; }
};

// Reads DIR/service.ini; nullopt with `error` naming the file or key when it cannot be used.
std::optional<ServiceConfig> LoadServiceConfig(const std::string& dataDir, std::string* error);

// Splits "ADDRESS:PORT" ("[::1]:PORT" for IPv6); false when it is not of that form.
bool ParseListenAddress(const std::string& text, std::string* host, int* port);
