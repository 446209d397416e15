// What the download thread holds of its DownloadDialog. The thread never touches the dialog
// object or its controls: it reads the cancelled flag and the forced value and reports by posting
// messages to the dialog's window, which handles them on the UI thread. Posts to a window that
// is gone are dropped, so the link stays safe to use after the dialog has closed.
#pragma once

#include <atomic>
#include <memory>

#include "platform/win_types.h"

// Posted by the download thread to the dialog: wParam is the new whole percentage.
constexpr UINT WM_DOWNLOAD_PROGRESS = WM_USER + 300;
// Posted by the download thread when it ends without having ended the program.
constexpr UINT WM_DOWNLOAD_FINISHED = WM_USER + 301;

class DownloadDialogLink {
  public:
    DownloadDialogLink(HWND dialog, std::shared_ptr<const std::atomic<bool>> cancelled, int forced)
        : dialog_(dialog), cancelled_(std::move(cancelled)), forced_(forced) {}

    // Set once the user asked to stop (the "cancel" button, or closing the dialog).
    bool Cancelled() const { return cancelled_->load(); }
    // Non-zero when the upgrade is forced.
    int Forced() const { return forced_; }
    // Shows the percentage in "download-text" and "download-slider".
    void ShowPercentage(int percent) const;
    // The thread's last word: the dialog closes with 1.
    void Finished() const;

  private:
    HWND dialog_;
    std::shared_ptr<const std::atomic<bool>> cancelled_;
    int forced_;
};
