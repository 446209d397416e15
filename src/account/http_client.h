// The one web client of the program: a blocking JSON POST and a blocking GET over HTTPS, each on
// its own libcurl easy handle, so requests may run on several threads at once.
//
// Every transfer verifies the server's certificate and host name and refuses anything but HTTPS
// (ApplyTlsOptions, with the authorities of CurrentServiceConnection). A request succeeds only
// when the transfer completed, the HTTP status is 2xx and the body is not empty. The client never
// retries and never clears the caller's response string: callers pass a new, empty one.
//
// Threads: any thread, including several at once. A request blocks its thread for at most about
// ten seconds.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

// What one request may take.
struct TransferLimits {
    std::chrono::milliseconds timeout{10'000};         // the whole transfer
    std::chrono::milliseconds connectTimeout{10'000};  // connecting, POST only
};

// Largest reply body a request accepts. A longer one fails the request and leaves the response
// string empty, so that no caller acts on a part of it.
inline constexpr std::size_t kMaxReplyBytes = 1024 * 1024;

class HttpClient {
  public:
    // The client. The first call initialises libcurl (once, under a lock, however many threads
    // ask at the same moment); the client lives until the process ends.
    static HttpClient& Instance();
    // A client with other limits, for tests that cannot wait ten seconds. Initialises libcurl
    // through Instance() first.
    static HttpClient WithLimits(TransferLimits limits);

    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // POSTs `body` (JSON, up to its first NUL) to `url`, appending the reply body to `response`.
    // Writes one line "curl code:N,strerror:TEXT" to standard output whatever the outcome.
    // 0 on success, -1 on any failure.
    std::int32_t PostJson(std::string body, std::string url, std::string& response);
    // GETs `url`, appending the reply body to `response`. Silent. 0 on success, -1 on a failed
    // transfer or an unacceptable reply, 2 when no handle could be made.
    std::int32_t Get(std::string url, std::string& response);

  private:
    explicit HttpClient(TransferLimits limits) : limits_(limits) {}

    const TransferLimits limits_;
};

// libcurl's write callback for both requests: appends size x count bytes to the std::string
// `userData` points at (when it is not null) and returns size x count, unless the body would
// grow beyond kMaxReplyBytes: then it returns 0, which ends the transfer with a write error.
std::size_t AppendResponse(void* data, std::size_t size, std::size_t count, void* userData);
