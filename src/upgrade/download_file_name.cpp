/*
 * Takes the text after the address's last "/" and decodes its %XX escapes. It falls back to a
 * fixed name when the result could leave the download folder or is too long.
 */
#include "upgrade/download_file_name.h"

#include <optional>

namespace {

std::optional<int> HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return std::nullopt;
}

// %XX becomes its byte; a "%" without two hex digits stays as it is.
std::string DecodeEscapes(const std::string& text) {
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both hex digits must exist: in "a%4" the "%" stays as it is.
        if (text[i] == '%' && i + 2 < text.size()) {
            const std::optional<int> high = HexValue(text[i + 1]);
            const std::optional<int> low = HexValue(text[i + 2]);
            if (high && low) {
                // E.g. "%2F" gives '/', which IsSafeName then rejects.
                decoded += static_cast<char>(*high * 16 + *low);
                i += 2;
                continue;
            }
        }
        decoded += text[i];
    }
    return decoded;
}

bool IsSafeName(const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.size() > kMaxInstallerNameBytes)
        return false;
    for (unsigned char c : name) {
        // Checked after decoding, so an escaped slash or control byte is caught too.
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) return false;
    }
    return true;
}

}  // namespace

std::string DownloadFileName(const std::string& url) {
    const std::size_t slash = url.rfind('/');
    // With no "/" the whole address is the segment. A trailing "/" gives an empty segment, and
    // with it the fallback.
    const std::string segment = slash == std::string::npos ? url : url.substr(slash + 1);
    const std::string name = DecodeEscapes(segment);
    return IsSafeName(name) ? name : kFallbackInstallerName;
}
