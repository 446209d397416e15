// What /v1/upgrade_check announces: the newest version and its installer in the downloads
// folder, from the [upgrade] section of service.ini.
//
// The section is read again whenever service.ini changes, so publishing a version needs no
// restart. A section that does not make sense (say, a size that is not a number) is reported
// and the last good manifest stays.
//
// Threads: any thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

struct UpgradeManifest {
    std::string version = "1.1.0";  // the desktop program's own version: nothing new
    std::string file;               // a name in the downloads folder; "" = no installer
    int force = 0;
    std::uint64_t size = 0;
    std::string sha256;  // lower-case hex
};

// Whether `name` may name a file of the downloads folder: letters, digits, ".", "_", "-", not
// starting with "." and at most 128 characters, so it can never leave the folder.
bool IsDownloadName(const std::string& name);

// Reads the [upgrade] section of the INI text; nullopt (and `error`) when a value is not allowed.
std::optional<UpgradeManifest> ParseUpgradeManifest(const std::string& iniText, std::string* error);

class UpgradeManifestSource {
  public:
    UpgradeManifestSource(std::string iniPath, std::string downloadsDir);

    // Loads the manifest; false (and `error`) when the file or its section cannot be used.
    bool Load(std::string* error);
    UpgradeManifest Current();

  private:
    void CheckInstaller(const UpgradeManifest& manifest) const;

    std::string iniPath_;
    std::string downloadsDir_;
    std::mutex mutex_;
    UpgradeManifest current_;
    std::string fileStamp_;  // identity of the service.ini last read
};
