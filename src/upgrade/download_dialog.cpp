/*
 * Runs the download job on its own thread and shows its progress. The thread holds only a
 * DownloadDialogLink made of this window's handle, the shared cancelled flag and the forced value.
 * It reports by posting messages, which HandleCustomMessage handles on the UI thread. The cancel
 * button and a close during the download set the flag. OnDestroy and the destructor also join the
 * thread, and OnFinalMessage deletes the object.
 */
#include "upgrade/download_dialog.h"

#include <cstdio>

// Posted, not sent, so the download thread never waits for the UI thread; the percentage travels
// in wParam.
void DownloadDialogLink::ShowPercentage(int percent) const {
    PostMessageW(dialog_, WM_DOWNLOAD_PROGRESS, static_cast<WPARAM>(percent), 0);
}

void DownloadDialogLink::Finished() const {
    PostMessageW(dialog_, WM_DOWNLOAD_FINISHED, 0, 0);
}

DownloadDialog::DownloadDialog(CWindowWnd* owner, int forced, DownloadJob job)
    : owner_(owner), forced_(forced), job_(std::move(job)) {}

// Returns at once when OnDestroy or WM_DOWNLOAD_FINISHED has already joined the thread.
DownloadDialog::~DownloadDialog() {
    StopDownload();
}

LPCTSTR DownloadDialog::GetWindowClassName() const {
    return L"升级下载";
}

CDuiString DownloadDialog::GetSkinFile() {
    try {
        return L"download.xml";
    } catch (...) {
        throw "DownloadDialog::GetSkinFile";
    }
}

void DownloadDialog::OnFinalMessage(HWND hwnd) {
    try {
        WindowImplBase::OnFinalMessage(hwnd);
        // The object must have been made with new, and nothing of it may be touched after this
        // line.
        delete this;
    } catch (...) {
        throw "DownloadDialog::OnFinalMessage";
    }
}

void DownloadDialog::InitWindow() {
    try {
        cancel_ = m_PaintManager.FindControl(L"cancel");
        downloadText_ = m_PaintManager.FindControl(L"download-text");
        downloadSlider_ = dynamic_cast<CSliderUI*>(m_PaintManager.FindControl(L"download-slider"));
        // A missing control is only reported. Every later use checks its pointer, so the dialog
        // still runs without it, and a control that is not a slider leaves downloadSlider_ null.
        if (!cancel_ || !downloadText_ || !downloadSlider_) {
            std::fprintf(stderr,
                         "download.xml: \"cancel\", \"download-text\" or "
                         "\"download-slider\" (a slider) is missing\n");
        }
        // hwnd_ is valid by now. The shared_ptr keeps the flag alive for as long as the thread
        // holds the link.
        DownloadDialogLink link(hwnd_, cancelled_, forced_);
        // The lambda holds copies of the job and the link, so the thread reads no member of the
        // dialog.
        thread_ = std::thread([job = job_, link] { job(link); });
    } catch (...) {
        throw "DownloadDialog::Init";
    }
}

void DownloadDialog::Notify(TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_CLICK && cancel_ && msg.pSender == cancel_) {
        // Only the flag is set; the dialog closes once the thread posts WM_DOWNLOAD_FINISHED.
        cancelled_->store(true);
    }
    WindowImplBase::Notify(msg);
}

LRESULT DownloadDialog::OnClose(UINT, WPARAM, LPARAM, BOOL& handled) {
    // A close asked for while the download runs (the system's close, say) is a cancel: the
    // dialog stays until the thread has seen it and posted its end.
    if (thread_.joinable() && !finished_) {
        cancelled_->store(true);
        handled = TRUE;
        return 0;
    }
    // No thread was started, or it has finished, so the default close goes ahead.
    handled = FALSE;
    return 0;
}

LRESULT DownloadDialog::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled) {
    // Destroyed without a close (its owner went away): the thread still must not outlive it.
    StopDownload();
    handled = FALSE;
    return 0;
}

LRESULT DownloadDialog::HandleCustomMessage(UINT message, WPARAM wParam, LPARAM, BOOL& handled) {
    handled = TRUE;
    switch (message) {
        case WM_DOWNLOAD_PROGRESS: {
            const int percent = static_cast<int>(wParam);
            CDuiString text;
            // E.g. 42 is shown as "42%".
            text.Format(L"%d%%", percent);
            if (downloadText_) downloadText_->SetText(text);
            if (downloadSlider_) downloadSlider_->SetValue(percent);
            return 0;
        }
        case WM_DOWNLOAD_FINISHED:
            // Set before Close, so OnClose does not take the close that follows as a cancel.
            finished_ = true;
            // After this join the thread is no longer joinable, so StopDownload returns at once in
            // OnDestroy and in the destructor.
            if (thread_.joinable()) thread_.join();  // it has said its last word
            // 1 becomes the result ShowModal returns.
            Close(1);
            return 0;
        default:
            handled = FALSE;
            return 0;
    }
}

void DownloadDialog::StopDownload() {
    if (!thread_.joinable()) return;
    // Set before joining, so a running job sees the cancel and returns instead of finishing the
    // download.
    cancelled_->store(true);
    thread_.join();
}
