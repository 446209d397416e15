// Where the web service is and how a connection to it is secured. Every transfer of the program
// (the JSON requests, the help pages, the installer download) takes its address and its TLS
// settings from here, so that they all trust the same authorities and refuse the same things.
//
// Threads: any thread; reads the settings file on every call.
#pragma once

#include <curl/curl.h>

#include <string>
#include <string_view>

struct ServiceConnection {
    // An address such as "https://api.example.org" or "https://127.0.0.1:8443", without a
    // trailing "/". Requests to any other scheme fail: ApplyTlsOptions allows HTTPS only.
    std::string baseUrl;
    // A PEM file of certificate authorities trusted besides the system's store; "" for none.
    std::string caFile;

    // The base URL followed by `path` (which starts with "/").
    std::string Url(std::string_view path) const { return baseUrl + std::string(path); }
};

// The address built into the program, used when the settings do not name one.
std::string BuiltInServiceBaseUrl();

// The connection the settings ask for: section "service", keys "base-url" (empty or missing: the
// built-in address) and "ca-file". Surrounding white space and trailing "/" are dropped.
ServiceConnection CurrentServiceConnection();

// Sets on `handle` what every transfer of the program uses: HTTPS only (also for redirects),
// peer and host verification on, and the connection's extra authority, if any, trusted together
// with the system's store. Returns the first libcurl error, CURLE_OK when every option took.
// There is deliberately no way to turn verification off.
CURLcode ApplyTlsOptions(CURL* handle, const ServiceConnection& connection);
