// The name under which a downloaded installer is stored in the download folder.
#pragma once

#include <string>

// Used whenever the address gives no safe name.
inline constexpr char kFallbackInstallerName[] = "palomarix-installer";
// Longest name taken from an address, in bytes: room is left for the temporary file's decoration
// within the file system's limit of 255.
inline constexpr std::size_t kMaxInstallerNameBytes = 200;

// The text after the address's last "/" (a query, if any, included), with %XX escapes decoded.
// A name that is empty, "." or "..", that holds "/", "\" or a control character once decoded,
// or that is longer than kMaxInstallerNameBytes gives kFallbackInstallerName instead, so the file
// always lands directly in the download folder.
std::string DownloadFileName(const std::string& url);
