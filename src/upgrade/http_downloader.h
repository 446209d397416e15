// HttpDownloader: one download of the installer the upgrade check named, over verified HTTPS
// only, first a HEAD request for its length and then a GET. The file is written under a
// temporary name in the download folder and takes its final name only once it is complete and
// has the size and SHA-256 the service announced; a cancel or a failure removes it.
//
// Threads: runs on the download dialog's thread and reaches the dialog through its link only.
#pragma once

#include <string>

#include "upgrade/download_dialog_link.h"
#include "upgrade/download_settings.h"

enum class DownloadResult { kDownloaded, kCancelled, kFailed };

class HttpDownloader {
  public:
    explicit HttpDownloader(DownloadSettings settings);

    // Downloads `url` (an https address; its query is not sent) with the dialog's progress and
    // cancel. kDownloaded: `installer` is the verified file's path. kFailed: FailureReason() says
    // why.
    DownloadResult Download(const std::string& url, const InstallerCheck& expected,
                            const DownloadDialogLink& dialog, std::string& installer);
    const std::string& FailureReason() const { return failure_; }

    // The download thread's whole work: downloads, launches the verified installer and ends the
    // program. Returns (after telling the dialog it has finished) only when no installer was
    // started: a failure ("升级失败" in the log), or a cancel of an upgrade that is not forced. A
    // cancelled forced upgrade ends the program.
    void DownloadAndLaunch(const std::string& url, const InstallerCheck& expected,
                           const DownloadDialogLink& dialog);

  private:
    DownloadResult Fail(std::string reason);

    DownloadSettings settings_;
    std::string failure_;
};
