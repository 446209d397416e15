/*
 * A libcurl client for the account service: PostJson sends a JSON body and Get fetches a URL, both
 * filling the caller's string through AppendResponse. Instance lazily makes one process-wide
 * client and runs curl_global_init; WithLimits makes a separate client with other limits after
 * ensuring that initialisation. Each call uses its own easy handle and header list, freed by the
 * unique_ptr deleters on every return. Options chains curl_easy_setopt calls and keeps the first
 * error, in which case the transfer is skipped. A result of 0 means CURLE_OK, a 2xx status and a
 * non-empty body.
 */
#include "account/http_client.h"

#include <curl/curl.h>

#include <cstdio>
#include <memory>
#include <mutex>

#include "account/service_connection.h"

namespace {

struct EasyHandleDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyHandleDeleter>;

struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, HeaderListDeleter>;

// Sets options in order and remembers the first that libcurl refused.
class Options {
  public:
    explicit Options(CURL* handle) : handle_(handle) {}
    template <typename Value>
    Options& Set(CURLoption option, Value value) {
        // Once an error is recorded, later options are not applied at all.
        if (first_error_ == CURLE_OK) first_error_ = curl_easy_setopt(handle_, option, value);
        return *this;
    }
    Options& Tls(const ServiceConnection& connection) {
        if (first_error_ == CURLE_OK) first_error_ = ApplyTlsOptions(handle_, connection);
        return *this;
    }
    CURLcode FirstError() const { return first_error_; }

  private:
    CURL* handle_;
    CURLcode first_error_ = CURLE_OK;
};

// After a transfer: 2xx status and a body.
bool AcceptableReply(CURL* handle, const std::string& response) {
    long status = 0;
    if (curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK) return false;
    // A 2xx reply with an empty body also counts as a failure.
    return status >= 200 && status <= 299 && !response.empty();
}

// A body cut at the cap is of no use to anyone; callers that parse the response without looking
// at the result would otherwise read a part of it.
void DropCutReply(CURLcode code, std::string& response) {
    // CURLE_WRITE_ERROR results when AppendResponse refuses a chunk; CURLE_FILESIZE_EXCEEDED when
    // the announced size is over CURLOPT_MAXFILESIZE_LARGE.
    if (code == CURLE_WRITE_ERROR || code == CURLE_FILESIZE_EXCEEDED) response.clear();
}

}  // namespace

HttpClient& HttpClient::Instance() {
    static std::mutex creation;
    static HttpClient* client = nullptr;
    // The mutex makes creation and curl_global_init happen once, even when several threads make
    // the first call at the same time.
    std::lock_guard<std::mutex> guard(creation);
    if (client == nullptr) {
        curl_global_init(CURL_GLOBAL_ALL);
        // Never destroyed, and libcurl is never cleaned up: threads still running at exit may
        // be in the middle of a request.
        client = new HttpClient(TransferLimits{});
    }
    return *client;
}

HttpClient HttpClient::WithLimits(TransferLimits limits) {
    // Called only so that libcurl is initialised before the new client makes any handle.
    Instance();
    return HttpClient(limits);
}

std::int32_t HttpClient::PostJson(std::string body, std::string url, std::string& response) {
    HeaderList headers(curl_slist_append(nullptr, "Accept: application/json"));
    if (headers) {
        curl_slist* extended =
            curl_slist_append(headers.get(), "Content-Type:application/json;charset=UTF-8");
        // curl_slist_append returns null on failure and leaves the list as it was; resetting frees
        // that one-entry list, and the call then returns -1.
        if (extended == nullptr) headers.reset();
    }
    EasyHandle handle(curl_easy_init());
    if (!handle || !headers) return -1;

    Options options(handle.get());
    // libcurl keeps the pointers from url.c_str() and body.c_str() without copying; both strings
    // are parameters and live until the transfer ends.
    options.Set(CURLOPT_POST, 1L)
        .Set(CURLOPT_URL, url.c_str())
        .Set(CURLOPT_HTTPHEADER, headers.get())
        .Tls(CurrentServiceConnection())
        .Set(CURLOPT_TIMEOUT_MS, static_cast<long>(limits_.timeout.count()))
        .Set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits_.connectTimeout.count()))
        .Set(CURLOPT_POST, 1L)
        .Set(CURLOPT_POSTFIELDS, body.c_str())
        .Set(CURLOPT_WRITEFUNCTION, &AppendResponse)
        .Set(CURLOPT_WRITEDATA, &response)
        .Set(CURLOPT_NOSIGNAL, 1L)
        .Set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxReplyBytes));

    const CURLcode code =
        options.FirstError() != CURLE_OK ? options.FirstError() : curl_easy_perform(handle.get());
    // Printed for every call, success (code 0) included.
    std::printf("curl code:%d,strerror:%s\n", static_cast<int>(code), curl_easy_strerror(code));
    std::fflush(stdout);
    DropCutReply(code, response);
    if (code != CURLE_OK || !AcceptableReply(handle.get(), response)) return -1;
    return 0;
}

std::int32_t HttpClient::Get(std::string url, std::string& response) {
    EasyHandle handle(curl_easy_init());
    // Get returns 2 when no handle can be made and -1 when the transfer fails; only the overall
    // timeout is set, no connect timeout.
    if (!handle) return 2;

    Options options(handle.get());
    options.Set(CURLOPT_URL, url.c_str())
        .Set(CURLOPT_NOSIGNAL, 1L)
        .Tls(CurrentServiceConnection())
        .Set(CURLOPT_TIMEOUT_MS, static_cast<long>(limits_.timeout.count()))
        .Set(CURLOPT_NOPROGRESS, 1L)
        .Set(CURLOPT_WRITEFUNCTION, &AppendResponse)
        .Set(CURLOPT_WRITEDATA, &response)
        .Set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxReplyBytes));

    const CURLcode code =
        options.FirstError() != CURLE_OK ? options.FirstError() : curl_easy_perform(handle.get());
    DropCutReply(code, response);
    if (code != CURLE_OK || !AcceptableReply(handle.get(), response)) return -1;
    return 0;
}

std::size_t AppendResponse(void* data, std::size_t size, std::size_t count, void* userData) {
    // Guards the product size * count against overflow: it is computed only once count is at most
    // kMaxReplyBytes / size. Returning 0, fewer than the bytes offered, makes libcurl abort the
    // transfer with CURLE_WRITE_ERROR.
    if (size != 0 && count > kMaxReplyBytes / size) return 0;
    const std::size_t bytes = size * count;
    auto* response = static_cast<std::string*>(userData);
    // Without a target string the chunk is accepted and discarded.
    if (response == nullptr) return bytes;
    // A chunk that would take the total past kMaxReplyBytes is refused whole, so the string never
    // exceeds the cap.
    if (response->size() + bytes > kMaxReplyBytes) return 0;
    response->append(static_cast<const char*>(data), bytes);
    return bytes;
}
