/*
 * Runs the converter's main window. It looks up the skin's controls, restores and publishes the
 * format, quality and EXIF choices, and starts the upgrade check, automatic login and scheduler.
 * It keeps a list of image rows backed by the TaskQueue; each row is named and tagged with its
 * task id, and listedPaths_ maps a normalised path to that id so each file is listed once. Rows
 * come from the file dialog, a folder scan or dropped files. Jobs report by posting WM_TASK_STATUS
 * with a heap TaskStatus, which OnTaskStatus deletes after updating the row, the batch counters
 * and, once the queue ends the batch, the buttons and the summary.
 */
#include "workspace/main_wnd.h"

#include <sys/stat.h>

#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <filesystem>
#include <limits>
#include <optional>
#include <span>
#include <string_view>

#include "account/auto_login.h"
#include "account/main_window_account.h"
#include "account/service_connection.h"
#include "common/settings_store.h"
#include "common/size_text.h"
#include "common/text_convert.h"
#include "platform/drop_files.h"
#include "platform/file_dialogs.h"
#include "platform/shell_open.h"
#include "platform/special_folders.h"
#include "upgrade/upgrade_check.h"
#include "workspace/failure_text.h"
#include "workspace/folder_scan.h"
#include "workspace/folder_write_test.h"
#include "workspace/main_task_menu.h"
#include "workspace/picked_files.h"
#include "workspace/prompts.h"
#include "workspace/row_state.h"

namespace {

constexpr wchar_t kInstanceProperty[] = L"Palomarix";
// Used twice: as the window icon's resource id, and as the name of the tray icon's picture,
// icons/107.png under the resource path.
constexpr UINT kAppIconResource = 107;
// The id NIM_ADD creates the tray icon under and NIM_DELETE removes it by; trayIcon_ keeps it
// between the two calls.
constexpr UINT kTrayIconId = 128;
// The skin file AddImage builds each list row from.
constexpr wchar_t kRowLayout[] = L"ImageListContainerElement.xml";

// The quality combo's items in the layout's order (the format combo holds the settings table's
// format choices, in their order); a stored value selects the item with its text.
constexpr std::wstring_view kQualityItems[] = {L"10", L"20", L"30", L"40", L"50",
                                               L"60", L"70", L"80", L"90", L"100"};

// The index of the first item equal to `value`, or -1; a stored value that matches no item, "15"
// say, leaves the combo as the layout set it.
int IndexOf(std::span<const std::wstring_view> items, const std::wstring& value) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (value == items[i]) return static_cast<int>(i);
    }
    return -1;
}

// Decimal digits after optional blanks and a sign; 0 when there are none.
int ParseWholeNumber(const CDuiString& text) {
    // wcstol stops at the first character that is not a digit: "80" gives 80, "80%" also gives 80;
    // a long outside int's range is clamped, not cut.
    long value = std::wcstol(text.GetData(), nullptr, 10);
    if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (value < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

// For example "item-42" for task 42; FindRow searches the list for this name.
CDuiString RowName(int taskId) {
    CDuiString name;
    name.Format(L"item-%d", taskId);
    return name;
}

template <typename T>
T* Require(CPaintManagerUI& manager, LPCTSTR name) {
    auto* control = dynamic_cast<T*>(manager.FindControl(name));
    if (!control) {
        std::fprintf(stderr, "MainWindow.xml: no suitable control \"%ls\"\n", name);
        throw name;
    }
    return control;
}

// Null when the row is no container or has no "imageCheckBox"; callers skip such rows.
CCheckBoxUI* RowCheckBox(CControlUI* row) {
    auto* container = dynamic_cast<CContainerUI*>(row);
    return container ? dynamic_cast<CCheckBoxUI*>(container->FindSubControl(L"imageCheckBox"))
                     : nullptr;
}

// The same file named two ways ("a//b.heic", "a/./b.heic") is one file. Worked out on the
// narrow path, which the file system takes as it is (a wide one would go through the locale).
std::string ListedPathKey(const std::wstring& path) {
    // Purely lexical: "a/../b.heic" and "b.heic" meet, but a file reached through a symbolic link
    // keeps a key of its own.
    return std::filesystem::path(WideToAnsi(path)).lexically_normal().string();
}

// The user sees no prompt for these; the console says what went wrong.
void ReportShellFailure(const char* what, const std::wstring& target, std::intptr_t result) {
    // ShellExecuteW results above 32 are successes; any other result is reported as either not
    // found or having no application.
    if (result > 32) return;
    const char* why =
        result == SE_ERR_FNF ? "it does not exist" : "the desktop has no application that opens it";
    std::fprintf(stderr, "palomarix: could not open %s %ls: %s\n", what, target.c_str(), why);
}

// stat follows links, so a link to a folder counts as a folder; a path stat cannot read is no
// folder.
bool IsFolder(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A file the user dropped by hand is taken by the extensions a folder scan takes, as the file
// dialog's pattern takes it.
bool HasHeifNameAnyCase(const std::wstring& path) {
    return HasHeifExtension(FileNameOfPath(path));
}

}  // namespace

CMainWnd::CMainWnd() = default;

CMainWnd::~CMainWnd() = default;

LPCTSTR CMainWnd::GetWindowClassName() const {
    return L"HEIC图片转换器";
}

CDuiString CMainWnd::GetSkinFile() {
    try {
        return L"MainWindow.xml";
    } catch (...) {
        throw "CMainWnd::GetSkinFile";
    }
}

void CMainWnd::OnFinalMessage(HWND hwnd) {
    try {
        WindowImplBase::OnFinalMessage(hwnd);
        delete this;
    } catch (...) {
        throw "CMainWnd::OnFinalMessage";
    }
}

void CMainWnd::InitWindow() {
    try {
        // Set before the rest of initialisation, so it is there even when a later step throws.
        SetPropW(hwnd_, kInstanceProperty, reinterpret_cast<HANDLE>(1));
        SetIcon(kAppIconResource);

        // Filled once and kept in trayIcon_ because OnDestroy removes the icon with the same
        // structure; trayAdded_ records that NIM_ADD was issued.
        trayIcon_.hWnd = hwnd_;
        trayIcon_.uID = kTrayIconId;
        trayIcon_.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_INFO;
        trayIcon_.uCallbackMessage = WM_TRAY_NOTIFY;
        CDuiString iconFile;
        iconFile.Format(L"%lsicons/%u.png", CPaintManagerUI::GetResourcePath().GetData(),
                        kAppIconResource);
        trayIcon_.hIcon = LoadIconFromFileW(iconFile);
        // At most one character less than szTip holds is copied, so the last character keeps its
        // earlier value.
        std::wcsncpy(trayIcon_.szTip, L"Palomarix", std::size(trayIcon_.szTip) - 1);
        trayIcon_.dwStateMask = NIS_HIDDEN;
        Shell_NotifyIconW(NIM_ADD, &trayIcon_);
        trayAdded_ = true;

        // The queue is made before the choices are published, since PublishChoices hands them to
        // it; its scheduler starts only at the end, after the choices are set.
        queue_ = TaskQueue::Create(hwnd_);
        LookUpControls();
        ShowHeaderCheckState();
        outputDirPath_->SetText(GetOutputFolder().c_str());
        RestoreSettings();
        PublishChoices();
        DragAcceptFiles(hwnd_, TRUE);
        // The window's threads, in this order: the upgrade check, the automatic login, the
        // scheduler.
        StartUpgradeCheckThread(this);
        StartAutoLogin(hwnd_);
        queue_->StartScheduler();
    } catch (...) {
        throw "CMainWnd::Init";
    }
}

void CMainWnd::LookUpControls() {
    CPaintManagerUI& pm = m_PaintManager;
    login_ = Require<CButtonUI>(pm, L"login");
    separator_ = Require<CControlUI>(pm, L"separator");
    register_ = Require<CButtonUI>(pm, L"register");
    username_ = Require<CButtonUI>(pm, L"username");
    feedback_ = Require<CButtonUI>(pm, L"feedback");
    help_ = Require<CButtonUI>(pm, L"help");
    imageFormat_ = Require<CComboUI>(pm, L"image-format");
    imageQuality_ = Require<CComboUI>(pm, L"image-quality");
    outputDirPath_ = Require<CControlUI>(pm, L"output-dir-path");
    chooseDirBtn_ = Require<CButtonUI>(pm, L"choose-dir-btn");
    openDirBtn_ = Require<CButtonUI>(pm, L"open-dir-btn");
    imageExif_ = Require<CCheckBoxUI>(pm, L"image-exif");
    addImageFile_ = Require<CButtonUI>(pm, L"add-image-file");
    addImageDir_ = Require<CButtonUI>(pm, L"add-image-dir");
    imageList_ = Require<CListUI>(pm, L"image-list");
    startBtn_ = Require<CButtonUI>(pm, L"image-convert-start-btn");
    processingBtn_ = Require<CButtonUI>(pm, L"image-convert-processing-btn");
    checkAll_ = Require<CCheckBoxUI>(pm, L"imageCheckBoxAll");
    // These two are optional: FindControl may give null, and ShowBatchSummary and OnClick check
    // them before use.
    batchSummary_ = pm.FindControl(L"batch-summary");
    batchSummaryOpen_ = pm.FindControl(L"batch-summary-open");
}

void CMainWnd::RestoreSettings() {
    // Selected quietly: restoring is no choice of the user's, and must not write the file.
    const int format = IndexOf(kImageFormatChoices, ReadSetting(kImageFormatKey));
    if (format >= 0) imageFormat_->SelectItem(format, false, false);
    const int quality = IndexOf(kQualityItems, ReadSetting(kImageQualityKey));
    if (quality >= 0) imageQuality_->SelectItem(quality, false, false);
    // Only the exact text "1" checks the EXIF box; any other stored value, or none, leaves it
    // clear.
    imageExif_->SetCheck(ReadSetting(kImageExifKey) == L"1", false);
}

void CMainWnd::PublishChoices() {
    TaskChoices choices;
    // The queue gets the combos' shown texts: the format as narrow text, the quality as a number
    // ("80" gives 80).
    choices.format = WideToAnsi(imageFormat_->GetText().str());
    choices.quality = ParseWholeNumber(imageQuality_->GetText());
    choices.keepExif = imageExif_->GetCheck();
    queue_->SetChoices(choices);
}

void CMainWnd::Notify(TNotifyUI& msg) {
    // The base goes first: a click below may delete its sender (a row's remove button).
    WindowImplBase::Notify(msg);
    CControlUI* sender = msg.pSender;
    if (!sender) return;
    if (msg.sType == DUI_MSGTYPE_CLICK) {
        OnClick(sender);
    } else if (msg.sType == DUI_MSGTYPE_ITEMSELECT) {
        // A user's choice is written to the settings first and then republished, so the next batch
        // uses it.
        if (sender == imageFormat_) {
            WriteSetting(kImageFormatKey, imageFormat_->GetText().str());
            PublishChoices();
        } else if (sender == imageQuality_) {
            WriteSetting(kImageQualityKey, imageQuality_->GetText().str());
            PublishChoices();
        }
    } else if (msg.sType == DUI_MSGTYPE_SELECTCHANGED && sender == imageExif_) {
        WriteSetting(kImageExifKey, imageExif_->GetCheck() ? L"1" : L"0");
        PublishChoices();
    } else if (msg.sType == DUI_MSGTYPE_SELECTCHANGED &&
               (sender == checkAll_ || sender->GetName().CompareNoCase(L"imageCheckBox") == 0)) {
        // The header took the state its click gave the rows, unless there are none to follow.
        ShowHeaderCheckState();
    }
}

void CMainWnd::OnClick(CControlUI* sender) {
    const CDuiString name = sender->GetName();
    // Names are compared without regard to case; row buttons are matched by name, since every row
    // has its own control.
    auto is = [&name](LPCTSTR candidate) { return name.CompareNoCase(candidate) == 0; };
    if (sender == login_) {
        OpenLoginDialog(this);
    } else if (sender == register_) {
        OpenRegisterDialog(this);
    } else if (sender == username_) {
        OpenPersonCenter(this, username_);
    } else if (sender == feedback_) {
        OpenFeedbackDialog(this);
    } else if (sender == help_) {
        OpenHelpPage();
    } else if (sender == chooseDirBtn_) {
        ChooseOutputFolder();
    } else if (sender == openDirBtn_ || (batchSummaryOpen_ && sender == batchSummaryOpen_)) {
        // The folder opened is the one shown in outputDirPath_.
        OpenOutputFolder(outputDirPath_->GetText().str());
    } else if (sender == addImageFile_ || is(L"add-image-file-info")) {
        AddFiles();
    } else if (sender == addImageDir_ || is(L"add-image-dir-info")) {
        AddFolder();
    } else if (is(L"imageCheckBoxAll")) {
        CheckOrClearAll();
    } else if (sender == startBtn_) {
        StartBatch();
    } else if (is(L"image-remove-all")) {
        RemoveCheckedRows();
    } else if (is(L"image-remove")) {
        // The button's tag is its row's task id, set in AddImage.
        RemoveRow(static_cast<int>(sender->GetTag()));
    } else if (is(L"preview")) {
        PreviewRow(static_cast<int>(sender->GetTag()));
    }
}

// ---- the list

int CMainWnd::AddImage(const std::wstring& fileName, const std::wstring& sourcePath,
                       std::int64_t fileSize) {
    // A path already listed returns its task id and adds no second row or task.
    const std::string pathKey = ListedPathKey(sourcePath);
    if (auto listed = listedPaths_.find(pathKey); listed != listedPaths_.end()) {
        return listed->second;
    }
    // The task is added before the row is built, so when the row layout cannot be built there is
    // still a task, whose id is returned.
    const int taskId = queue_->AddImage(ImageItem{fileName, sourcePath, fileSize, L""});
    CDialogBuilder builder;
    CControlUI* row = builder.Create(kRowLayout, nullptr, this, &m_PaintManager);
    auto* container = dynamic_cast<CContainerUI*>(row);
    if (!container) {
        // Deleted here because no list has taken it.
        delete row;
        std::fprintf(stderr, "%ls: no row layout; task %d has no row\n", kRowLayout, taskId);
        return taskId;
    }
    row->SetName(RowName(taskId));
    row->SetTag(static_cast<UINT_PTR>(taskId));
    if (CCheckBoxUI* check = RowCheckBox(row)) {
        // New rows start checked, quietly, so Notify gets no SELECTCHANGED for each one; the
        // header is set below instead.
        check->SetCheck(true, false);
        check->SetTag(static_cast<UINT_PTR>(taskId));
    }
    if (CControlUI* label = container->FindSubControl(L"fileNameLabel")) {
        label->SetText(fileName.c_str());
        label->SetToolTip(sourcePath.c_str());
    }
    if (CControlUI* label = container->FindSubControl(L"fileSizeLabel")) {
        label->SetText(FormatSizeText(fileSize).c_str());
    }
    for (LPCTSTR name : {L"preview", L"image-remove"}) {
        if (CControlUI* control = container->FindSubControl(name)) {
            control->SetTag(static_cast<UINT_PTR>(taskId));
        }
    }
    // Read before Add, so the first row makes the header fully checked whatever it showed before.
    const bool wasEmpty = imageList_->GetCount() == 0;
    imageList_->Add(row);
    listedPaths_[pathKey] = taskId;
    ShowBatchSummary(false);
    // A checked row joins: the header stays checked when every row was, else some are checked.
    const bool allChecked = wasEmpty || (checkAll_->GetCheck() && !checkAll_->IsPartialCheck());
    checkAll_->SetPartialCheck(!allChecked);
    if (allChecked) checkAll_->SetCheck(true, false);
    return taskId;
}

void CMainWnd::ForgetRow(CControlUI* row) {
    if (!row) return;
    // The key is rebuilt from the queue's copy of the source path, the same text AddImage keyed it
    // by.
    const std::optional<ImageItem> item = queue_->Item(static_cast<int>(row->GetTag()));
    if (item) listedPaths_.erase(ListedPathKey(item->sourcePath));
}

void CMainWnd::ShowHeaderCheckState() {
    int checked = 0;
    const int count = imageList_->GetCount();
    for (int i = 0; i < count; ++i) {
        CCheckBoxUI* box = RowCheckBox(imageList_->GetItemAt(i));
        if (box && box->GetCheck()) ++checked;
    }
    // Partial only when some but not all rows are checked: 2 of 5 is partial, 5 of 5 checks the
    // header, and 0 of 0 clears it.
    const bool some = checked > 0 && checked < count;
    checkAll_->SetPartialCheck(some);
    if (!some) checkAll_->SetCheck(count > 0 && checked == count, false);
}

// A linear, case-insensitive search by name; null when no row has the name or the row is not a
// list container element.
CListContainerElementUI* CMainWnd::FindRow(int taskId) const {
    const CDuiString name = RowName(taskId);
    const int count = imageList_->GetCount();
    for (int i = 0; i < count; ++i) {
        CControlUI* row = imageList_->GetItemAt(i);
        if (row && row->GetName().CompareNoCase(name) == 0) {
            return dynamic_cast<CListContainerElementUI*>(row);
        }
    }
    return nullptr;
}

void CMainWnd::CheckOrClearAll() {
    // "click" comes before the header changes: the rows take the state it is about to get (a
    // header that shows some rows checked reads clear, so all rows get checked).
    const bool check = !checkAll_->GetCheck();
    const int count = imageList_->GetCount();
    for (int i = 0; i < count; ++i) {
        // Quietly: the header is looked at once it has changed, not once per row.
        if (CCheckBoxUI* box = RowCheckBox(imageList_->GetItemAt(i))) box->SetCheck(check, false);
    }
}

void CMainWnd::RemoveCheckedRows() {
    // Rows cannot be removed while a batch runs; the user is told instead.
    if (IsConverting()) {
        ShowPrompt(L"当前任务正在转换中!");
        return;
    }
    // Collected first and removed afterwards, since removing inside the index loop would shift the
    // rows still to be read.
    std::vector<CControlUI*> checked;
    const int count = imageList_->GetCount();
    for (int i = 0; i < count; ++i) {
        CControlUI* row = imageList_->GetItemAt(i);
        CCheckBoxUI* box = RowCheckBox(row);
        if (box && box->GetCheck()) checked.push_back(row);
    }
    if (checked.empty()) {
        ShowPrompt(L"请先勾选要删除的文件!");
        return;
    }
    for (CControlUI* row : checked) {
        // ForgetRow reads the row's tag, so it runs before the row leaves the list.
        ForgetRow(row);
        imageList_->Remove(row);
    }
    ShowBatchSummary(false);
    ShowHeaderCheckState();
}

void CMainWnd::RemoveRow(int taskId) {
    if (IsConverting()) {
        ShowPrompt(L"当前任务正在转换中!");
        return;
    }
    // An id the queue does not know ends here without touching the list.
    if (!queue_->Item(taskId)) return;
    if (CListContainerElementUI* row = FindRow(taskId)) {
        ForgetRow(row);
        imageList_->Remove(row);
        ShowBatchSummary(false);
        ShowHeaderCheckState();
    }
}

void CMainWnd::PreviewRow(int taskId) {
    const std::optional<ImageItem> item = queue_->Item(taskId);
    // The converted file, outputPath, is opened, not the source; a task the queue does not know
    // gives an empty path.
    const std::wstring path = item ? item->outputPath : std::wstring();
    if (ShellExecuteW(nullptr, L"open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL) <= 32) {
        ShowPrompt(L"图片预览失败!");
    }
}

// ---- adding images

std::wstring CMainWnd::PhotoPickerFolder() const {
    std::wstring pictures;
    // The folder picked last wins; before any pick it is the pictures folder, and when that cannot
    // be found it is the empty photoFolder_.
    if (!photoFolder_.empty() || !GetSpecialFolderPath(CSIDL_MYPICTURES, pictures)) {
        return photoFolder_;
    }
    return pictures;
}

void CMainWnd::AddFiles() {
    OpenFileNames picked;
    if (!GetOpenFileNamesW(hwnd_, L"图片格式(*.heic;*.heif)", L"*.heic;*.heif;*.hif", &picked,
                           PhotoPickerFolder().c_str())) {
        return;
    }
    // Remembered only after a successful pick, so the next dialog opens there.
    photoFolder_ = picked.folder;
    for (const PickedImage& image : PickedImagesOf(picked.folder, picked.names)) {
        // Each picked file's size is read again from the file system.
        AddImage(image.fileName, image.sourcePath, FileSizeOfPath(WideToAnsi(image.sourcePath)));
    }
}

void CMainWnd::AddFolder() {
    std::wstring folder;
    if (!BrowseForFolderW(hwnd_, L"选择图片存放目录", &folder, PhotoPickerFolder().c_str())) return;
    photoFolder_ = folder;
    // A folder that cannot be read gives an empty list, so nothing is added.
    for (const ImageItem& item : ScanFolderForImages(folder)) {
        AddImage(item.fileName, item.sourcePath, item.fileSize);
    }
}

void CMainWnd::AddDropped(const std::vector<std::wstring>& paths) {
    for (const std::wstring& path : paths) {
        const std::string narrow = WideToAnsi(path);
        // Dropped folders are scanned one level deep, like "add a folder"; dropped files are taken
        // by their extension only.
        if (IsFolder(narrow)) {
            for (const ImageItem& item : ScanFolderForImages(path)) {
                AddImage(item.fileName, item.sourcePath, item.fileSize);
            }
        } else if (HasHeifNameAnyCase(path)) {
            AddImage(FileNameOfPath(path), path, FileSizeOfPath(narrow));
        }
    }
}

// ---- the batch

void CMainWnd::StartBatch() {
    const int count = imageList_->GetCount();
    if (count == 0) {
        ShowPrompt(L"请先添加heic文件!");
        return;
    }
    std::vector<int> checked;
    for (int i = 0; i < count; ++i) {
        CCheckBoxUI* box = RowCheckBox(imageList_->GetItemAt(i));
        // The check box's tag is the task id, so the queue receives ids, not row indexes.
        if (box && box->GetCheck()) checked.push_back(static_cast<int>(box->GetTag()));
    }
    // The choices the scheduler reads are current already; handing them over once more costs
    // nothing and keeps a batch from ever starting on stale ones.
    PublishChoices();
    // Zero from QueueTasks, as when no row is checked, prompts the user and leaves the counters,
    // buttons and rows untouched.
    const std::size_t waiting = queue_->QueueTasks(checked);
    if (waiting == 0) {
        ShowPrompt(L"请先勾选要转换的文件!");
        return;
    }
    // The counters restart with each batch; batchTotal_ is the count QueueTasks returned.
    batchTotal_ = waiting;
    batchDone_ = 0;
    batchSucceeded_ = 0;
    batchFailed_ = 0;
    // Every checked row waits now (none was running: the start button shows only between
    // batches), whatever an earlier batch left in it.
    for (int id : checked) ShowRowState(FindRow(id), RowState::kWaiting);
    ShowBatchSummary(false);
    startBtn_->SetVisible(false);
    processingBtn_->SetVisible(true);
    // The processing button only shows progress and takes no clicks.
    processingBtn_->SetMouseEnabled(false);
    ShowBatchProgress();
}

void CMainWnd::ShowBatchProgress() {
    CDuiString text;
    // For example "正在转换 3/10" once three of ten jobs have ended.
    text.Format(L"正在转换 %d/%d", static_cast<int>(batchDone_), static_cast<int>(batchTotal_));
    processingBtn_->SetText(text);
}

bool CMainWnd::IsConverting() const {
    // False before InitWindow has made the queue.
    return queue_ && queue_->IsConverting();
}

void CMainWnd::OnTaskStatus(TaskStatus* status) {
    if (!status) return;
    const int taskId = status->taskId;
    const int state = status->status;
    // The reason is moved out before the delete; the TaskStatus is owned here once it is received.
    const std::string reason = std::move(status->reason);
    delete status;

    const TaskQueue::StatusOutcome outcome = queue_->OnTaskStatus(taskId, state);
    // A status for a task the queue does not know changes nothing on screen and counts nothing.
    if (!outcome.known) return;
    CListContainerElementUI* row = FindRow(taskId);
    switch (state) {
        case STATUS_PROCESSING:
            ShowRowState(row, RowState::kProcessing);
            break;
        case STATUS_FAILED:
            ShowRowState(row, RowState::kFailed, FailureToolTip(reason));
            ++batchFailed_;
            break;
        case STATUS_SUCCEEDED:
            ShowRowState(row, RowState::kSucceeded);
            ++batchSucceeded_;
            break;
        default:
            break;
    }
    // Only final states count as done: 3/10 means three jobs have succeeded or failed.
    if (state == STATUS_FAILED || state == STATUS_SUCCEEDED) {
        ++batchDone_;
        ShowBatchProgress();
    }
    // The end of the batch is the queue's verdict, not batchDone_ reaching batchTotal_.
    if (outcome.batchOver) {
        processingBtn_->SetVisible(false);
        startBtn_->SetVisible(true);
        ShowBatchSummary(true);
    }
}

void CMainWnd::ShowBatchSummary(bool show) {
    if (batchSummary_) {
        CDuiString text;
        // The text is refreshed even while hidden, so it is current when shown next.
        text.Format(L"完成 %d 张, 失败 %d 张", static_cast<int>(batchSucceeded_),
                    static_cast<int>(batchFailed_));
        batchSummary_->SetText(text);
        batchSummary_->SetVisible(show);
    }
    if (batchSummaryOpen_) batchSummaryOpen_->SetVisible(show);
}

// ---- folders, pages, prompts

void CMainWnd::ChooseOutputFolder() {
    std::wstring folder;
    if (!BrowseForFolderW(hwnd_, L"选择存放目录", &folder, outputDirPath_->GetText().GetData(),
                          FolderBrowsing::kMayMakeFolders)) {
        return;
    }
    // A folder counts only when a file can be created in it; otherwise the earlier choice and the
    // setting stay as they were.
    if (!CanCreateFilesIn(WideToAnsi(folder))) {
        MessageBoxW(hwnd_, L"该目录没有写入权限!", L"", MB_OK);
        return;
    }
    outputDirPath_->SetText(folder.c_str());
    WriteSetting(kOutputDirKey, folder);
}

void CMainWnd::OpenOutputFolder(const std::wstring& folder) {
    const auto result =
        ShellExecuteW(hwnd_, L"open", folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    // Failures go to standard error only.
    ReportShellFailure("the output folder", folder, result);
}

void CMainWnd::OpenHelpPage() {
    // The help page is the service's "/help" address, opened maximised by the desktop's handler.
    const std::wstring page = AnsiToWide(CurrentServiceConnection().Url("/help"));
    const auto result =
        ShellExecuteW(nullptr, L"open", page.c_str(), nullptr, nullptr, SW_SHOWMAXIMIZED);
    ReportShellFailure("the help page", page, result);
}

void CMainWnd::ShowPrompt(LPCTSTR text) {
    ShowPromptBox(this, text);
}

void CMainWnd::ShowMainWindow() {
    ::ShowWindow(hwnd_, SW_SHOWNORMAL);
    SetFocus(hwnd_);
}

// ---- window messages

LRESULT CMainWnd::OnClose(UINT, WPARAM, LPARAM, BOOL& handled) {
    handled = FALSE;
    // Closing while idle goes ahead; during a batch the user is asked, and an answer of 0 sets
    // handled so the base's closing is skipped.
    if (!IsConverting()) return 0;
    if (ShowMessageBox(this, L"正在转换中,确定要退出吗?") == 0) handled = TRUE;
    return 0;
}

LRESULT CMainWnd::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled) {
    // The scheduler starts no job for a window that is gone; running jobs finish on their own
    // and their posts to this window are dropped.
    if (queue_) queue_->Shutdown();
    if (trayAdded_) {
        Shell_NotifyIconW(NIM_DELETE, &trayIcon_);
        trayAdded_ = false;
    }
    // Ends the message loop; handled stays FALSE so the base sees WM_DESTROY too.
    PostQuitMessage(0);
    handled = FALSE;
    return 0;
}

LRESULT CMainWnd::HandleCustomMessage(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled) {
    handled = TRUE;
    switch (message) {
        case WM_TASK_STATUS:
            // wParam carries the heap TaskStatus, which OnTaskStatus deletes.
            OnTaskStatus(reinterpret_cast<TaskStatus*>(wParam));
            return 0;
        case WM_DROPFILES: {
            auto drop = reinterpret_cast<HDROP>(wParam);
            std::vector<std::wstring> paths;
            // Index 0xFFFFFFFF asks for the number of files; a call with a null buffer gives a
            // name's length without its terminator, so the string is sized to it and one more
            // character is passed for the terminator.
            const UINT count = DragQueryFileW(drop, 0xFFFFFFFFu, nullptr, 0);
            for (UINT i = 0; i < count; ++i) {
                std::wstring path(DragQueryFileW(drop, i, nullptr, 0), L'\0');
                DragQueryFileW(drop, i, path.data(), static_cast<UINT>(path.size() + 1));
                paths.push_back(path);
            }
            // Released once every path has been copied, before they are added.
            DragFinish(drop);
            AddDropped(paths);
            return 0;
        }
        case WM_OPEN_OUTPUT_DIR:
            OpenOutputFolder(GetOutputFolder());
            return 0;
        case WM_MENU_QUIT:
            // Posted as WM_CLOSE so that OnClose still asks about a running batch; wParam marks
            // the menu as its origin.
            PostMessageW(hwnd_, WM_CLOSE, WM_MENU_QUIT, 0);
            return 0;
        case WM_MENU_HOME:
            ShowMainWindow();
            return 0;
        case WM_MENU_HELP:
            OpenHelpPage();
            return 0;
        case WM_MENU_FEEDBACK:
            ShowMainWindow();
            OpenFeedbackDialog(this);
            return 0;
        case WM_AUTO_LOGIN_REPLY:
            OnAutoLoginReply(this, wParam);
            return 0;
        case WM_CHECK_UPGRADE:
            // The menu's check runs here on the UI thread and tells the user when nothing is new;
            // its -1 or 0 becomes this message's result.
            return RunUpgradeCheck(this, true);
        case WM_TRAY_NOTIFY:
            if (lParam == WM_RBUTTONDOWN) {
                OpenTaskMenu();
            } else if (lParam == WM_LBUTTONDOWN) {
                SetWindowPos(hwnd_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
                ::ShowWindow(hwnd_, SW_SHOWNORMAL);
            } else {
                handled = FALSE;
            }
            // Returns 1 for every tray notification, handled or not.
            return 1;
        default:
            handled = FALSE;
            return 0;
    }
}

void CMainWnd::OpenTaskMenu() {
    POINT cursor;
    GetCursorPos(&cursor);
    // The main window is brought forward first; the menu then opens at the cursor's screen
    // position.
    SetForegroundWindow(hwnd_);
    CMainTaskMenu::Open(hwnd_, cursor);
}
