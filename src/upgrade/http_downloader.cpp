/*
 * Downloads the installer with libcurl and hands it to the launcher. Download checks the expected
 * SHA-256 text and the address, then asks with HEAD for the length. It then streams a GET through
 * ReceiveChunk into an AtomicFileWriter, hashing as it goes, and commits the file only after the
 * length and the digest match. Both requests come from makeRequest with the service's TLS settings
 * and CheckCancelled, so a cancel stops either one. DownloadAndLaunch launches or ends the program
 * as the result demands, then calls Finished unless endProgram did not return.
 */
#include "upgrade/http_downloader.h"

#include <curl/curl.h>
#include <glog/logging.h>
#include <openssl/evp.h>
#include <sys/stat.h>

#include <cstdio>
#include <memory>

#include "account/http_client.h"
#include "account/service_connection.h"
#include "common/folders.h"
#include "common/text_convert.h"
#include "platform/atomic_file.h"
#include "upgrade/download_file_name.h"
#include "upgrade/download_progress.h"
#include "upgrade/installer_launch.h"

namespace {

// No installer of ours comes near this; a larger announcement is not believed.
constexpr std::int64_t kMaxInstallerBytes = std::int64_t{1} << 30;
// Data arrives in chunks of at most this many bytes.
constexpr long kChunkBytes = 1024;
// Passed as CURLOPT_MAXREDIRS, so a sixth redirect makes the request fail.
constexpr long kMaxRedirects = 5;
// A SHA-256 digest is 32 bytes, two hex digits each.
constexpr std::size_t kSha256HexDigits = 64;

using CurlHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using CurlUrl = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;
using CurlText = std::unique_ptr<char, decltype(&curl_free)>;
using DigestContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

// Either letter case is accepted; SameDigest compares without regard to case to match.
bool IsSha256Text(const std::string& text) {
    if (text.size() != kSha256HexDigits) return false;
    for (char c : text) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex) return false;
    }
    return true;
}

bool SameDigest(const std::string& expected, const unsigned char* digest, unsigned length) {
    // Expected text of another length never matches: 32 bytes need 64 digits.
    if (length * 2 != expected.size()) return false;
    static constexpr char kDigits[] = "0123456789abcdef";
    for (unsigned i = 0; i < length; ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'F' ? char(c - 'A' + 'a') : c; };
        // Each byte gives its high then its low nibble as lower-case digits, e.g. 0xAB gives "a"
        // then "b". The expected digit is lowered before the comparison.
        if (lower(expected[2 * i]) != kDigits[digest[i] >> 4] ||
            lower(expected[2 * i + 1]) != kDigits[digest[i] & 0xF])
            return false;
    }
    return true;
}

// The address to request: an https address without its query and fragment. Empty when the
// address cannot be read or is not https.
std::string RequestAddress(const std::string& url, std::string& why) {
    // The parsed address is freed with curl_url_cleanup on every return.
    CurlUrl parsed(curl_url(), curl_url_cleanup);
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
        why = "the download address cannot be read";
        return {};
    }
    char* scheme = nullptr;
    if (curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) {
        why = "the download address has no scheme";
        return {};
    }
    const CurlText schemeText(scheme, curl_free);
    // Any scheme but https is refused before a connection is made.
    if (std::string(schemeText.get()) != "https") {
        why = "the download address is not https; nothing is fetched over an unprotected line";
        return {};
    }
    curl_url_set(parsed.get(), CURLUPART_QUERY, nullptr, 0);
    curl_url_set(parsed.get(), CURLUPART_FRAGMENT, nullptr, 0);
    char* request = nullptr;
    if (curl_url_get(parsed.get(), CURLUPART_URL, &request, 0) != CURLUE_OK) {
        why = "the download address cannot be read";
        return {};
    }
    const CurlText requestText(request, curl_free);
    return requestText.get();
}

// What the GET's callbacks share with the downloader.
struct Transfer {
    const DownloadDialogLink* dialog = nullptr;
    std::FILE* file = nullptr;
    EVP_MD_CTX* digest = nullptr;
    std::int64_t length = 0;
    std::int64_t received = 0;
    // Set by ReceiveChunk before it stops the transfer, so Download can tell its own stops apart
    // from libcurl's errors.
    bool tooLong = false;
    bool writeFailed = false;
};

std::size_t ReceiveChunk(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    // Returning a count other than `bytes` makes libcurl abort the transfer with a write error.
    if (transfer->dialog->Cancelled()) return 0;
    // The room left is length - received: e.g. length 1000, received 900 and a 200-byte chunk stop
    // the transfer.
    if (static_cast<std::int64_t>(bytes) > transfer->length - transfer->received) {
        transfer->tooLong = true;
        return 0;
    }
    if (std::fwrite(data, 1, bytes, transfer->file) != bytes) {
        transfer->writeFailed = true;
        return 0;
    }
    // Hashed as written, so the digest covers exactly the bytes in the file.
    EVP_DigestUpdate(transfer->digest, data, bytes);
    transfer->received += static_cast<std::int64_t>(bytes);
    const int percent = DownloadPercentage(transfer->received, transfer->length);
    // Only a change of the whole percentage posts a message to the dialog.
    if (TakeNewPercentage(percent)) transfer->dialog->ShowPercentage(percent);
    return bytes;
}

// Called by libcurl at least once a second, also while nothing arrives: a cancel is seen soon.
int CheckCancelled(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // Non-zero aborts the transfer; Download then sees the flag and reports kCancelled.
    return static_cast<const DownloadDialogLink*>(user)->Cancelled() ? 1 : 0;
}

}  // namespace

HttpDownloader::HttpDownloader(DownloadSettings settings) : settings_(std::move(settings)) {}

// Keeps the reason for FailureReason and the log.
DownloadResult HttpDownloader::Fail(std::string reason) {
    failure_ = std::move(reason);
    return DownloadResult::kFailed;
}

DownloadResult HttpDownloader::Download(const std::string& url, const InstallerCheck& expected,
                                        const DownloadDialogLink& dialog, std::string& installer) {
    // Checked first, so nothing is fetched without a digest to verify it.
    if (!IsSha256Text(expected.sha256))
        return Fail("the upgrade reply gives no SHA-256 of the installer");
    std::string why;
    const std::string address = RequestAddress(url, why);
    if (address.empty()) return Fail(why);
    // An empty setting means the per-user download folder, converted to a narrow string.
    const std::string folder = settings_.downloadFolder.empty()
                                   ? WideToAnsi(GetPerUserFolder(kDownloadFolder))
                                   : settings_.downloadFolder;
    // The name comes from the full address, query included, and is a single name within the
    // folder.
    const std::string target = folder + "/" + DownloadFileName(url);

    // libcurl's one-time set-up happens with the web client's.
    HttpClient::Instance();
    // Captured by reference in makeRequest, so the HEAD and the GET use the same connection
    // settings.
    const ServiceConnection connection = CurrentServiceConnection();
    // Gives a null handle when curl_easy_init fails or the TLS options cannot be applied; both
    // callers turn that into a failure.
    const auto makeRequest = [&](const DownloadDialogLink& link) {
        CurlHandle curl(curl_easy_init(), curl_easy_cleanup);
        if (!curl) return curl;
        CURL* c = curl.get();
        // The service's own TLS settings: HTTPS only, verified, its extra authority trusted.
        if (ApplyTlsOptions(c, connection) != CURLE_OK)
            return CurlHandle(nullptr, curl_easy_cleanup);
        curl_easy_setopt(c, CURLOPT_URL, address.c_str());
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(c, CURLOPT_MAXREDIRS, kMaxRedirects);
        curl_easy_setopt(c, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
        // libcurl on a thread other than the main one must not rely on signals.
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, long(settings_.connectTimeout.count()));
        // Less than 1 byte a second for stallTimeout seconds, that is nothing arriving, ends the
        // transfer.
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, long(settings_.stallTimeout.count()));
        // Progress callbacks are off unless this is 0; without it CheckCancelled never runs.
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, CheckCancelled);
        // &link must outlive the handle; the dialog's link outlives both requests.
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, &link);
        return curl;
    };
    const auto transferError = [&](CURL* c, CURLcode code, const char* what) {
        long status = 0;
        // The status is read even after a failed perform but reported only when the transfer
        // itself succeeded. After redirects it is the status of the last response.
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
        if (code != CURLE_OK) return std::string(what) + " failed: " + curl_easy_strerror(code);
        // Any status outside 200 to 299, e.g. 404, is an error.
        if (status < 200 || status > 299)
            return std::string(what) + " answered HTTP status " + std::to_string(status);
        return std::string();
    };

    // The length, from a HEAD request.
    std::int64_t length = -1;
    {
        CurlHandle head = makeRequest(dialog);
        if (!head) return Fail("no network handle with the service's TLS settings");
        // Headers only, no body.
        curl_easy_setopt(head.get(), CURLOPT_NOBODY, 1L);
        const CURLcode code = curl_easy_perform(head.get());
        // A cancel is tested before the error, since an aborted transfer also carries an error
        // code.
        if (dialog.Cancelled()) return DownloadResult::kCancelled;
        const std::string error = transferError(head.get(), code, "the length request");
        if (!error.empty()) return Fail(error);
        curl_off_t announced = -1;
        // Stays -1 when the server sent no Content-Length, which the check below rejects.
        curl_easy_getinfo(head.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
        length = announced;
    }
    // A zero or unknown length is refused, because ReceiveChunk needs it to bound the body and to
    // compute percentages.
    if (length <= 0) return Fail("the server announces no usable length");
    if (length > kMaxInstallerBytes) return Fail("the installer is larger than any of ours");
    // An expected.size of -1 skips this comparison.
    if (expected.size >= 0 && length != expected.size)
        return Fail("the server's length " + std::to_string(length) +
                    " is not the announced size " + std::to_string(expected.size));

    // The content, into a temporary file that only a verified whole takes the final name of.
    AtomicFileWriter file;
    if (!file.Open(target, S_IRWXU)) return Fail("cannot write in the download folder " + folder);
    DigestContext digest(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!digest || EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr) != 1)
        return Fail("no SHA-256");
    Transfer transfer;
    transfer.dialog = &dialog;
    transfer.file = file.Stream();
    transfer.digest = digest.get();
    transfer.length = length;
    CurlHandle get = makeRequest(dialog);
    if (!get) return Fail("no network handle with the service's TLS settings");
    // Asks libcurl for small chunks, so the length check and the progress move in steps of at most
    // 1024 bytes.
    curl_easy_setopt(get.get(), CURLOPT_BUFFERSIZE, kChunkBytes);
    curl_easy_setopt(get.get(), CURLOPT_WRITEFUNCTION, ReceiveChunk);
    curl_easy_setopt(get.get(), CURLOPT_WRITEDATA, &transfer);
    const CURLcode code = curl_easy_perform(get.get());
    // Order matters: a cancel, a failed write or excess data each make libcurl report an abort or
    // write error. So they are tested before transferError to give the real cause.
    if (dialog.Cancelled()) return DownloadResult::kCancelled;
    if (transfer.writeFailed) return Fail("cannot write the installer to " + folder);
    if (transfer.tooLong) return Fail("the server sends more than the announced length");
    const std::string error = transferError(get.get(), code, "the download");
    if (!error.empty()) return Fail(error);
    // Catches a connection that closed early without a libcurl error.
    if (transfer.received != length)
        return Fail("the download ended after " + std::to_string(transfer.received) + " of " +
                    std::to_string(length) + " bytes");
    unsigned char sum[EVP_MAX_MD_SIZE];
    unsigned sumLength = 0;
    // Finalising gives the 32-byte digest, compared with the announced text.
    if (EVP_DigestFinal_ex(digest.get(), sum, &sumLength) != 1 ||
        !SameDigest(expected.sha256, sum, sumLength))
        return Fail("the installer's SHA-256 is not the announced one");
    // Only here does the file take its final name; every earlier return leaves it uncommitted.
    if (!file.Commit())
        return Fail(std::string("cannot keep the installer (") + file.FailedStep() + " failed)");
    installer = target;
    return DownloadResult::kDownloaded;
}

void HttpDownloader::DownloadAndLaunch(const std::string& url, const InstallerCheck& expected,
                                       const DownloadDialogLink& dialog) {
    // The default, EndProgramForUpgrade, quits the process, so Finished below is never reached
    // after it.
    const auto endProgram = [&] {
        if (settings_.endProgram) {
            settings_.endProgram();
        } else {
            EndProgramForUpgrade();
        }
    };
    std::string installer;
    switch (Download(url, expected, dialog, installer)) {
        case DownloadResult::kDownloaded: {
            // A replacement launcher takes the place of LaunchInstaller; either returns true once
            // the installer runs.
            const bool launched = settings_.launch
                                      ? settings_.launch(installer)
                                      : LaunchInstaller(installer, InstallPrefixForUpgrade());
            if (launched) {
                endProgram();
                break;
            }
            // Download succeeded and left no reason, so one is set here for FailureReason and the
            // log.
            failure_ = "the installer " + installer + " could not be started";
            std::fprintf(stderr, "HttpDownload: %s\n", failure_.c_str());
            google::LogMessage("HttpDownload", __LINE__, google::GLOG_ERROR).stream() << "升级失败";
            break;
        }
        case DownloadResult::kCancelled:
            // A cancelled forced upgrade ends the program; an optional one only closes the dialog.
            if (dialog.Forced()) endProgram();
            break;
        case DownloadResult::kFailed:
            std::fprintf(stderr, "HttpDownload: %s\n", failure_.c_str());
            google::LogMessage("HttpDownload", __LINE__, google::GLOG_ERROR).stream() << "升级失败";
            break;
    }
    // Reached after a failure, a cancel that is not forced, or an endProgram that returns; the
    // dialog then closes with 1.
    dialog.Finished();
}
