/*
 * Turns the [upgrade] section of an INI text into an UpgradeManifest, rejecting any field that
 * breaks its format, and serves the last good manifest to callers on any thread.
 * UpgradeManifestSource::Load reads the file, parses it and logs warnings about a missing or
 * mismatched installer. It then stores the manifest and the file's stamp under the mutex. Current
 * stats the file on each call and reloads only when the stamp differs from the stored one. A
 * failed reload keeps the old manifest but still records the new stamp.
 */
#include "service/upgrade_manifest.h"

#include <sys/stat.h>

#include <charconv>
#include <iostream>

#include "service/file_util.h"
#include "service/ini_file.h"

namespace {

// Identifies a file by inode, size and modification time to the nanosecond: an edit in place
// changes the size or time, and a replacement by rename changes the inode. A failed stat gives "",
// which Current takes as "keep what is loaded".
std::string StampOf(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return "";
    return std::to_string(info.st_ino) + ":" + std::to_string(info.st_size) + ":" +
           std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec);
}

bool IsVersion(const std::string& text) {
    if (text.empty() || text.size() > 32) return false;
    for (const char c : text) {
        if (!(c >= '0' && c <= '9') && c != '.') return false;
    }
    return true;
}

bool IsSha256(const std::string& text) {
    if (text.size() != 64) return false;
    for (const char c : text) {
        if (!(c >= '0' && c <= '9') && !(c >= 'a' && c <= 'f')) return false;
    }
    return true;
}

}  // namespace

// Slash and backslash are not allowed, so the name cannot reach another folder: "setup-1.2.exe"
// passes, while "../x", ".hidden" and "a/b" do not.
bool IsDownloadName(const std::string& name) {
    if (name.empty() || name.size() > 128 || name.front() == '.') return false;
    for (const char c : name) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                             (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        if (!allowed) return false;
    }
    return true;
}

std::optional<UpgradeManifest> ParseUpgradeManifest(const std::string& iniText,
                                                    std::string* error) {
    const IniFile ini = IniFile::FromText(iniText);
    UpgradeManifest manifest;
    // A missing version key leaves the struct's default version, and missing force and size keys
    // read as "0".
    manifest.version = ini.Get("upgrade", "version").value_or(manifest.version);
    manifest.file = ini.Get("upgrade", "file").value_or("");
    const std::string force = ini.Get("upgrade", "force").value_or("0");
    const std::string size = ini.Get("upgrade", "size").value_or("0");
    manifest.sha256 = ini.Get("upgrade", "sha256").value_or("");
    if (!IsVersion(manifest.version)) {
        *error = "[upgrade] version must be numbers and dots, like 1.2.0";
        return std::nullopt;
    }
    if (!manifest.file.empty() && !IsDownloadName(manifest.file)) {
        *error = "[upgrade] file must be a plain file name in the downloads folder";
        return std::nullopt;
    }
    if (force != "0" && force != "1") {
        *error = "[upgrade] force must be 0 or 1";
        return std::nullopt;
    }
    manifest.force = force == "1" ? 1 : 0;
    const char* end = size.data() + size.size();
    // from_chars must consume the whole text, so "12ab" stops early and is rejected; "-5" and
    // anything above 2^64-1 set ec and are rejected too.
    const auto parsed = std::from_chars(size.data(), end, manifest.size);
    if (size.empty() || parsed.ec != std::errc() || parsed.ptr != end) {
        *error = "[upgrade] size must be the installer's size in bytes";
        return std::nullopt;
    }
    if (!manifest.sha256.empty() && !IsSha256(manifest.sha256)) {
        *error = "[upgrade] sha256 must be 64 lower-case hex digits";
        return std::nullopt;
    }
    // Without a file, a size of 0 and no sha256 are fine; with a file, both are required so
    // CheckInstaller has something to compare against.
    if (!manifest.file.empty() && (manifest.sha256.empty() || manifest.size == 0)) {
        *error = "[upgrade] an installer file needs its size and sha256";
        return std::nullopt;
    }
    return manifest;
}

UpgradeManifestSource::UpgradeManifestSource(std::string iniPath, std::string downloadsDir)
    : iniPath_(std::move(iniPath)), downloadsDir_(std::move(downloadsDir)) {}

bool UpgradeManifestSource::Load(std::string* error) {
    // The stamp is taken before the read. An edit that lands during the read leaves a stale stamp,
    // so the next Current reloads again instead of missing the change.
    const std::string stamp = StampOf(iniPath_);
    std::string text;
    if (!ReadWholeFile(iniPath_, 1 << 20, &text, error)) return false;
    const auto manifest = ParseUpgradeManifest(text, error);
    if (!manifest) {
        *error = iniPath_ + ": " + *error;
        return false;
    }
    // Installer problems are only logged; the manifest is stored either way.
    CheckInstaller(*manifest);
    std::lock_guard<std::mutex> lock(mutex_);
    current_ = *manifest;
    fileStamp_ = stamp;
    return true;
}

UpgradeManifest UpgradeManifestSource::Current() {
    const std::string stamp = StampOf(iniPath_);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stamp == fileStamp_ || stamp.empty()) return current_;
    }
    std::string error;
    // The mutex is released before Load is called, because Load locks it itself and std::mutex is
    // not recursive.
    if (!Load(&error)) {
        std::cerr << "palomarix-service: keeping the last upgrade manifest: " << error << "\n";
        std::lock_guard<std::mutex> lock(mutex_);
        fileStamp_ = stamp;  // reported once per change
        return current_;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    return current_;
}

void UpgradeManifestSource::CheckInstaller(const UpgradeManifest& manifest) const {
    if (manifest.file.empty()) return;
    const std::string path = downloadsDir_ + "/" + manifest.file;
    struct stat info {};
    // Checks go from cheap to costly: first that the path exists as a regular file, then its size,
    // and the file is hashed only when the size matches.
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        std::cerr << "palomarix-service: warning: the upgrade installer " << path
                  << " is missing\n";
        return;
    }
    if (static_cast<std::uint64_t>(info.st_size) != manifest.size) {
        std::cerr << "palomarix-service: warning: " << path << " has " << info.st_size
                  << " bytes, the manifest says " << manifest.size << "\n";
        return;
    }
    std::string error;
    if (Sha256OfFile(path, &error) != manifest.sha256) {
        std::cerr << "palomarix-service: warning: the SHA-256 of " << path
                  << " differs from the manifest's\n";
    }
}
