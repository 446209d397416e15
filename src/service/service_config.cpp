/*
 * Builds the ServiceConfig from the INI file in the data folder, starting from the struct's
 * defaults and overwriting only keys that are present. File names are resolved against the folder,
 * the listen address is split into host and port, and each number is range-checked as it is read.
 * Checking stops at the first bad key. The error names the file, section and key, and
 * LoadServiceConfig then returns nullopt.
 */
#include "service/service_config.h"

#include <charconv>

#include "service/file_util.h"

#ifndef PALOMARIX_SERVICE_HELP_DIR
// Without a build-time value this is "", so helpDir stays empty unless help-dir is set.
#define PALOMARIX_SERVICE_HELP_DIR ""
#endif

namespace {

// Reads one whole number within [minimum, maximum]; an absent key keeps `*value`.
bool ReadNumber(const IniFile& ini, const char* section, const char* key, long long minimum,
                long long maximum, long long* value, std::string* error) {
    const auto text = ini.Get(section, key);
    // A missing key is not an error; the value already in *value stays.
    if (!text) return true;
    long long parsed = 0;
    const char* end = text->data() + text->size();
    const auto result = std::from_chars(text->data(), end, parsed);
    // An empty value, trailing text such as "10s", or a number outside the range all fail; for
    // example, threads = 300 fails against 1 to 256.
    if (text->empty() || result.ec != std::errc() || result.ptr != end || parsed < minimum ||
        parsed > maximum) {
        *error = std::string("[") + section + "] " + key + " must be a whole number from " +
                 std::to_string(minimum) + " to " + std::to_string(maximum) + ", not \"" + *text +
                 "\"";
        return false;
    }
    *value = parsed;
    return true;
}

template <typename T>
bool ReadInto(const IniFile& ini, const char* section, const char* key, long long minimum,
              long long maximum, T* target, std::string* error) {
    // Starting from the target's current value keeps the struct default when the key is absent.
    long long value = static_cast<long long>(*target);
    if (!ReadNumber(ini, section, key, minimum, maximum, &value, error)) return false;
    *target = static_cast<T>(value);
    return true;
}

}  // namespace

bool ParseListenAddress(const std::string& text, std::string* host, int* port) {
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    std::string address = text.substr(0, colon);
    if (address.front() == '[') {
        // A bracketed host needs at least one character inside, so "[]:80" fails.
        if (address.size() < 3 || address.back() != ']') return false;
        address = address.substr(1, address.size() - 2);
    }
    const std::string portText = text.substr(colon + 1);
    int value = 0;
    const char* end = portText.data() + portText.size();
    const auto result = std::from_chars(portText.data(), end, value);
    // Any number from 0 to 65535 is accepted, 0 included; an empty or non-numeric port fails.
    if (portText.empty() || result.ec != std::errc() || result.ptr != end || value < 0 ||
        value > 65535) {
        return false;
    }
    *host = address;
    *port = value;
    return true;
}

std::optional<ServiceConfig> LoadServiceConfig(const std::string& dataDir, std::string* error) {
    ServiceConfig config;
    config.dataDir = dataDir;
    std::string readError;
    const auto ini = IniFile::Load(config.IniFilePath(), &readError);
    if (!ini) {
        *error = readError;
        return std::nullopt;
    }
    std::string keyError;
    // The error is the file path followed by keyError, so each message reads "FILE: [section] key
    // ...".
    const auto fail = [&]() {
        *error = config.IniFilePath() + ": " + keyError;
        return std::nullopt;
    };

    if (const auto listen = ini->Get("server", "listen")) {
        if (!ParseListenAddress(*listen, &config.listenHost, &config.listenPort)) {
            keyError = "[server] listen must be ADDRESS:PORT, not \"" + *listen + "\"";
            return fail();
        }
    }
    config.certificateFile =
        ResolvePath(dataDir, ini->Get("server", "certificate").value_or(kServerCertificateName));
    config.privateKeyFile =
        ResolvePath(dataDir, ini->Get("server", "private-key").value_or(kServerKeyName));
    config.publicUrl = ini->Get("server", "public-url").value_or("");
    while (!config.publicUrl.empty() && config.publicUrl.back() == '/') config.publicUrl.pop_back();
    if (!config.publicUrl.empty() && config.publicUrl.rfind("https://", 0) != 0) {
        keyError = "[server] public-url must start with https://";
        return fail();
    }
    const std::string helpDir = ini->Get("server", "help-dir").value_or("");
    // An empty help-dir keeps the build-time folder; a set one is resolved against the data
    // folder.
    config.helpDir = helpDir.empty() ? PALOMARIX_SERVICE_HELP_DIR : ResolvePath(dataDir, helpDir);
    const std::string clockFile = ini->Get("server", "clock-offset-file").value_or("");
    // An empty key keeps the clock on system time, since ServiceClock reads no file when its path
    // is "".
    config.clockOffsetFile = clockFile.empty() ? "" : ResolvePath(dataDir, clockFile);
    config.smsCommand = ini->Get("sms", "command").value_or("");
    // log-requests is read as a 0 or 1 into an int, then turned back into the bool once every key
    // has passed.
    int logRequests = config.logRequests ? 1 : 0;

    // The chain stops at the first key that fails, leaving that key's message in keyError; the
    // values written before it are dropped along with config.
    const bool ok =
        ReadInto(*ini, "server", "threads", 1, 256, &config.threads, &keyError) &&
        ReadInto(*ini, "server", "max-body-bytes", 1024, 16 << 20, &config.maxBodyBytes,
                 &keyError) &&
        ReadInto(*ini, "server", "log-requests", 0, 1, &logRequests, &keyError) &&
        ReadInto(*ini, "passwords", "argon2-passes", 2, 16, &config.passwords.argon2Passes,
                 &keyError) &&
        ReadInto(*ini, "passwords", "argon2-memory-kib", 19 * 1024, 1024 * 1024,
                 &config.passwords.argon2MemoryBytes, &keyError) &&
        ReadInto(*ini, "codes", "lifetime-seconds", 60, 86400, &config.codes.lifetimeSeconds,
                 &keyError) &&
        ReadInto(*ini, "codes", "max-wrong-tries", 1, 20, &config.codes.maxWrongTries, &keyError) &&
        ReadInto(*ini, "codes", "interval-seconds", 0, 3600, &config.codes.intervalSeconds,
                 &keyError) &&
        ReadInto(*ini, "codes", "per-phone-per-day", 1, 1000000, &config.codes.perPhonePerDay,
                 &keyError) &&
        ReadInto(*ini, "codes", "per-address-per-hour", 1, 1000000, &config.codes.perAddressPerHour,
                 &keyError) &&
        ReadInto(*ini, "login-limits", "free-failures-per-phone-and-address", 1, 1000000,
                 &config.logins.freeFailuresPerPhoneAndAddress, &keyError) &&
        ReadInto(*ini, "login-limits", "free-failures-per-phone", 1, 1000000,
                 &config.logins.freeFailuresPerPhone, &keyError) &&
        ReadInto(*ini, "login-limits", "free-failures-per-address", 1, 1000000,
                 &config.logins.freeFailuresPerAddress, &keyError) &&
        ReadInto(*ini, "login-limits", "first-delay-seconds", 1, 3600,
                 &config.logins.firstDelaySeconds, &keyError) &&
        ReadInto(*ini, "login-limits", "max-delay-seconds", 1, 86400,
                 &config.logins.maxDelaySeconds, &keyError) &&
        ReadInto(*ini, "login-limits", "forget-after-seconds", 60, 7 * 86400,
                 &config.logins.forgetAfterSeconds, &keyError) &&
        ReadInto(*ini, "feedback", "per-address-per-hour", 1, 1000000,
                 &config.feedback.perAddressPerHour, &keyError);
    if (!ok) return fail();
    // The argon2 memory setting is in KiB; the limits struct holds bytes.
    if (ini->Get("passwords", "argon2-memory-kib")) config.passwords.argon2MemoryBytes *= 1024;
    config.logRequests = logRequests != 0;
    return config;
}
