/*
 * Builds the service connection from the settings and applies its TLS rules to a libcurl handle.
 * CurrentServiceConnection trims the configured base URL and CA file and falls back to the
 * built-in address. ApplyTlsOptions sets its options one by one and stops at the first that fails.
 */
#include "account/service_connection.h"

#include <cctype>

#include "common/settings_store.h"
#include "common/text_convert.h"

namespace {

std::string Trimmed(std::string text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    std::size_t first = 0;
    while (first < text.size() && std::isspace(static_cast<unsigned char>(text[first]))) ++first;
    return text.substr(first);
}

}  // namespace

std::string BuiltInServiceBaseUrl() {
    return PALOMARIX_SERVICE_BASE_URL;
}

ServiceConnection CurrentServiceConnection() {
    ServiceConnection connection;
    connection.baseUrl = Trimmed(WideToAnsi(ReadSetting(kServiceBaseUrlKey)));
    if (connection.baseUrl.empty()) connection.baseUrl = BuiltInServiceBaseUrl();
    while (!connection.baseUrl.empty() && connection.baseUrl.back() == '/') {
        connection.baseUrl.pop_back();
    }
    connection.caFile = Trimmed(WideToAnsi(ReadSetting(kServiceCaFileKey)));
    return connection;
}

CURLcode ApplyTlsOptions(CURL* handle, const ServiceConnection& connection) {
    CURLcode code = curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
    if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 makes libcurl check that the certificate names the host being contacted.
    if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    if (code == CURLE_OK && !connection.caFile.empty()) {
        // A bundle file replaces libcurl's default bundle; the system's authorities stay trusted
        // through the hashed certificate folder, which libcurl keeps using beside the file.
        code = curl_easy_setopt(handle, CURLOPT_CAINFO, connection.caFile.c_str());
        const curl_version_info_data* version = curl_version_info(CURLVERSION_NOW);
        // libcurl reports no capath when it was built without one; then only the bundle file is
        // set.
        if (code == CURLE_OK && version != nullptr && version->capath != nullptr) {
            code = curl_easy_setopt(handle, CURLOPT_CAPATH, version->capath);
        }
    }
    return code;
}
