// CMainWnd: the batch workspace. The user fills the image list, chooses format, JPEG quality,
// Exif handling and output folder, starts the batch and watches each row's state.
//
// Threads: everything here runs on the UI thread. The task queue is shared with its scheduler
// thread, so it outlives the window; conversion jobs reach the window only by posting
// WM_TASK_STATUS, and posts to a window that is gone are dropped. The window deletes itself
// when it is destroyed.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/tray_icon.h"
#include "ui/ui.h"
#include "workspace/main_wnd_messages.h"
#include "workspace/task_queue.h"

class CMainWnd : public WindowImplBase {
  public:
    CMainWnd();
    ~CMainWnd() override;

    // Gives the image the next task id, an entry in the image table and a checked row at the end
    // of the list. Returns the id. A file whose path a row of the list has already gets no second
    // row (both would be converted to the same name): the id of that row is returned.
    int AddImage(const std::wstring& fileName, const std::wstring& sourcePath,
                 std::int64_t fileSize);
    // The open-file dialog and the folder browser, then AddImage for each image they give.
    void AddFiles();
    void AddFolder();
    // Dropped files (HEIF names only) and folders (their HEIF files, as AddFolder takes them).
    void AddDropped(const std::vector<std::wstring>& paths);

    // Queues the checked rows and shows the processing button; prompts when there is nothing.
    void StartBatch();
    // True while any job runs.
    bool IsConverting() const;
    // Shows a job's state in its row and retires finished jobs. Frees the status.
    void OnTaskStatus(TaskStatus* status);

    std::shared_ptr<TaskQueue> Queue() const { return queue_; }

  protected:
    LPCTSTR GetWindowClassName() const override;
    void OnFinalMessage(HWND hwnd) override;
    void InitWindow() override;
    CDuiString GetSkinFile() override;
    LRESULT OnClose(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled) override;
    LRESULT OnDestroy(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled) override;
    LRESULT HandleCustomMessage(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled) override;
    void Notify(TNotifyUI& msg) override;

  private:
    void LookUpControls();
    void RestoreSettings();
    // Hands the current format, quality and Exif choices to the queue's scheduler.
    void PublishChoices();
    void OnClick(CControlUI* sender);

    std::wstring PhotoPickerFolder() const;
    void ChooseOutputFolder();
    void OpenOutputFolder(const std::wstring& folder);
    void OpenHelpPage();
    void CheckOrClearAll();
    void RemoveCheckedRows();
    void RemoveRow(int taskId);
    void PreviewRow(int taskId);
    void ShowPrompt(LPCTSTR text);

    CListContainerElementUI* FindRow(int taskId) const;
    void ForgetRow(CControlUI* row);
    // The header check box shows whether every row, some rows or no row is checked.
    void ShowHeaderCheckState();
    void ShowBatchProgress();
    // The footer's "完成 N 张, 失败 M 张" and its link to the output folder.
    void ShowBatchSummary(bool show);
    void ShowMainWindow();
    void OpenTaskMenu();

    std::shared_ptr<TaskQueue> queue_;
    NOTIFYICONDATAW trayIcon_;
    bool trayAdded_ = false;
    std::size_t batchTotal_ = 0;
    std::size_t batchDone_ = 0;
    std::size_t batchSucceeded_ = 0;
    std::size_t batchFailed_ = 0;
    // Source path -> task id of each row in the list, so that a file gets one row.
    std::map<std::string, int> listedPaths_;
    // Where the photo pickers start: the folder last added from, else the pictures folder.
    std::wstring photoFolder_;

    CButtonUI* login_ = nullptr;
    CControlUI* separator_ = nullptr;
    CButtonUI* register_ = nullptr;
    CButtonUI* username_ = nullptr;
    CButtonUI* feedback_ = nullptr;
    CButtonUI* help_ = nullptr;
    CComboUI* imageFormat_ = nullptr;
    CComboUI* imageQuality_ = nullptr;
    CControlUI* outputDirPath_ = nullptr;
    CButtonUI* chooseDirBtn_ = nullptr;
    CButtonUI* openDirBtn_ = nullptr;
    CCheckBoxUI* imageExif_ = nullptr;
    CButtonUI* addImageFile_ = nullptr;
    CButtonUI* addImageDir_ = nullptr;
    CListUI* imageList_ = nullptr;
    CButtonUI* startBtn_ = nullptr;
    CButtonUI* processingBtn_ = nullptr;
    CCheckBoxUI* checkAll_ = nullptr;
    CControlUI* batchSummary_ = nullptr;      // optional in the layout
    CControlUI* batchSummaryOpen_ = nullptr;  // optional in the layout
};
