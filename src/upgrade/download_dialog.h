// DownloadDialog: a small modal dialog that downloads the new installer on a thread of its own,
// shows the progress in whole percent and, once the verified installer has started, lets the
// program end. "cancel" stops the download; in a forced upgrade stopping ends the program.
//
// Threads: made, shown and closed on the UI thread. InitWindow starts the download thread with
// the job it was given; the job reports through its DownloadDialogLink only. However the dialog is
// closed (the cancel button, the system's close, its owner going away), a running download is
// cancelled and the thread joined before the dialog is destroyed: the dialog outlives its thread.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "ui/ui.h"
#include "upgrade/download_dialog_link.h"

// The work of the download thread: downloads, verifies and launches, or returns after
// Finished(); it may also end the program.
using DownloadJob = std::function<void(const DownloadDialogLink& dialog)>;

class DownloadDialog : public WindowImplBase {
  public:
    // `job` downloads from the address the service named; `forced` is non-zero in a forced upgrade.
    DownloadDialog(CWindowWnd* owner, int forced, DownloadJob job);
    ~DownloadDialog() override;

    LPCTSTR GetWindowClassName() const override;
    void OnFinalMessage(HWND hwnd) override;
    void InitWindow() override;
    CDuiString GetSkinFile() override;
    LRESULT OnClose(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled) override;
    LRESULT OnDestroy(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled) override;
    LRESULT HandleCustomMessage(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled) override;
    void Notify(TNotifyUI& msg) override;

  private:
    // Sets the cancelled flag and waits for the download thread, if it still runs.
    void StopDownload();

    CWindowWnd* owner_;  // the asking window; kept, not drawn on
    std::shared_ptr<std::atomic<bool>> cancelled_ = std::make_shared<std::atomic<bool>>(false);
    int forced_;
    DownloadJob job_;
    std::thread thread_;
    bool finished_ = false;  // the thread has posted WM_DOWNLOAD_FINISHED
    CControlUI* cancel_ = nullptr;
    CControlUI* downloadText_ = nullptr;
    CSliderUI* downloadSlider_ = nullptr;
};
