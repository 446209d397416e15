/*
 * Keeps the table of named windows the screenshot tool can open, and the lookups over it. Each
 * entry's function builds its window as the program would, fills in sample text or row states, and
 * returns the handle, or null when creation failed. Main-window entries first point HOME and the
 * XDG data and config folders at a fresh temporary folder. Names must match exactly, and the
 * comma-separated list for the usage text is built once.
 */
#include "app/screenshot_windows.h"

#include <QWidget>
#include <cstdlib>
#include <cstring>
#include <string>

#include "account/account_view.h"
#include "account/feedback_dialog.h"
#include "account/forgot_dialog.h"
#include "account/login_dialog.h"
#include "account/person_center_dialog.h"
#include "account/register_dialog.h"
#include "account/user_info.h"
#include "dialogs/message_box_dialog.h"
#include "dialogs/prompt_box_dialog.h"
#include "platform/window_widget.h"
#include "upgrade/download_dialog.h"
#include "workspace/main_task_menu.h"
#include "workspace/main_wnd.h"

namespace {

// Creates a dialog the way the program does, without its modal loop.
HWND OpenDialog(WindowImplBase* dialog) {
    // Position and size are left to the defaults; centring after creation then places the dialog.
    HWND hwnd = dialog->Create(nullptr, nullptr, UI_WNDSTYLE_DIALOG, UI_WNDSTYLE_EX_DIALOG,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT);
    dialog->CenterWindow();
    return hwnd;
}

CControlUI* ControlIn(HWND hwnd, const std::wstring& name) {
    return FindControlInWindow(hwnd, name.c_str());
}

// The main window with a few rows in each state a batch leaves them in. The user's folders are
// a temporary one, so that the picture neither reads nor changes the real settings.
CMainWnd* MakeMainWindow() {
    // mkdtemp creates the folder and writes its unique name over the trailing X's; on failure the
    // environment is left as it was.
    char home[] = "/tmp/palomarix-screenshot-XXXXXX";
    if (mkdtemp(home)) {
        setenv("HOME", home, 1);
        setenv("XDG_DATA_HOME", home, 1);
        setenv("XDG_CONFIG_HOME", home, 1);
    }
    auto* window = new CMainWnd;
    HWND hwnd = window->Create(nullptr, L"Palomarix", 0x10CF0000, 0, 0, 0, 0, 0);
    // Without a window the object is deleted here, and the entry returns null.
    if (!hwnd) {
        delete window;
        return nullptr;
    }
    struct Sample {
        const wchar_t* name;
        long long size;
        const wchar_t* state;
    };
    // A null state leaves the row as AddImage made it.
    const Sample samples[] = {
        {L"IMG_0412.HEIC", 2874113, L"status-sucess"},
        {L"IMG_0413.HEIC", 3120554, L"status-sucess"},
        {L"IMG_0415.HEIC", 1983302, L"status-failed"},
        {L"IMG_0418.HEIC", 4410027, L"status-processing"},
        {L"假期-海边日落.heic", 2250871, L"status-processing"},
        {L"IMG_0420.HEIC", 990211, L"status-waiting"},
        {L"IMG_0421.HEIF", 5368709, L"status-waiting"},
        {L"DSC01234.HIF", 6291456, nullptr},
    };
    for (const Sample& sample : samples) {
        const int id = window->AddImage(
            sample.name, std::wstring(L"/home/user/Pictures/") + sample.name, sample.size);
        if (!sample.state) continue;
        // A row is found by "item-" plus the id AddImage returned, so id 3 gives "item-3"; a row
        // that is not found or is not a container is skipped.
        auto* row = dynamic_cast<CContainerUI*>(ControlIn(hwnd, L"item-" + std::to_wstring(id)));
        if (!row) continue;
        // Showing one state element marks the row; finished rows also show their preview.
        row->FindSubControl(sample.state)->SetVisible(true);
        if (std::wstring(sample.state) == L"status-sucess")
            row->FindSubControl(L"preview")->SetVisible(true);
    }
    window->CenterWindow();
    window->ShowWindow(true);
    return window;
}

HWND OpenMainWindow() {
    CMainWnd* window = MakeMainWindow();
    return window ? window->GetHWND() : nullptr;
}

// Types `texts` into the controls of a window, as {name, text} pairs.
void Fill(HWND hwnd, std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> texts) {
    // A control not found by that name is skipped, so a renamed control only leaves its sample
    // text out.
    for (const auto& [name, text] : texts) {
        if (CControlUI* control = ControlIn(hwnd, name)) control->SetText(text);
    }
}

constexpr wchar_t kSamplePhone[] = L"13812345678";

HWND OpenMainWindowLoggedIn() {
    CMainWnd* window = MakeMainWindow();
    if (!window) return nullptr;
    UserInfo::Instance().mobilephone = "13812345678";
    ShowLoggedIn(window, "13812345678");
    return window->GetHWND();
}

// The download dialog part-way through: its job reports 42 % and stops there.
HWND OpenDownloadDialog() {
    return OpenDialog(new DownloadDialog(
        nullptr, 0, [](const DownloadDialogLink& dialog) { dialog.ShowPercentage(42); }));
}

// The order here is the order of names in the usage text; each function returns the window's
// handle or null.
const ScreenshotWindow kWindows[] = {
    {"MainWindow", OpenMainWindow},
    {"MainTaskMenu",
     [] {
         return CMainTaskMenu::Open(nullptr, POINT{40, 40});
     }},
    {"MessageBox",
     [] { return OpenDialog(new MessageBoxDialog(nullptr, L"正在转换中,确定要退出吗?")); }},
    {"PromptBox",
     [] { return OpenDialog(new PromptBoxDialog(nullptr, L"请先勾选要转换的文件!")); }},
    {"MainWindowLoggedIn", OpenMainWindowLoggedIn},
    {"Login",
     [] {
         HWND hwnd = OpenDialog(new LoginDialog(nullptr));
         // Filling errorTips puts the error line into the picture along with the typed fields.
         Fill(hwnd, {{L"account", kSamplePhone},
                     {L"password", L"secret-pass"},
                     {L"errorTips", L"账号或密码错误!"}});
         return hwnd;
     }},
    {"PersonCenter",
     [] {
         UserInfo::Instance().mobilephone = "13812345678";
         auto* panel = new PersonCenterDialog(nullptr);
         return panel->Create(nullptr, nullptr, UI_WNDSTYLE_DIALOG, UI_WNDSTYLE_EX_DIALOG,
                              CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT);
     }},
    {"Register",
     [] {
         HWND hwnd = OpenDialog(new RegisterDialog(nullptr));
         // As a few seconds after the code was asked for.
         Fill(hwnd, {{L"registerMobilePhone", kSamplePhone},
                     {L"registerPwd", L"secret-pass"},
                     {L"registerConfirmPwd", L"secret-pass"},
                     {L"registerVerifyCodeBtn", L"56 秒"},
                     {L"registerErrorTips", L"验证码不能为空!"}});
         return hwnd;
     }},
    {"Forgot",
     [] {
         HWND hwnd = OpenDialog(new ForgotDialog(nullptr));
         // Only the phone and the code button's label are filled; the password fields stay empty.
         Fill(hwnd, {{L"forgotMobilePhone", kSamplePhone}, {L"forgotVerifyCodeBtn", L"重新获取"}});
         return hwnd;
     }},
    {"Feedback",
     [] {
         HWND hwnd = OpenDialog(new FeedbackDialog(nullptr));
         Fill(hwnd, {{L"feedbackContent", L"转换后的 JPG 图片能否保留原始的拍摄时间？"},
                     {L"feedbackErrorTips", L"联系方式不能为空!"}});
         return hwnd;
     }},
    {"download", OpenDownloadDialog},
};

}  // namespace

// The search is linear with strcmp, an exact and case-sensitive match, so "messagebox" is not
// found and main reports it unknown.
const ScreenshotWindow* FindScreenshotWindow(const char* name) {
    for (const ScreenshotWindow& window : kWindows) {
        if (std::strcmp(window.name, name) == 0) return &window;
    }
    return nullptr;
}

const char* ScreenshotWindowNames() {
    // Built on the first call as a function-local static and kept for the process, so the returned
    // pointer stays valid.
    static const std::string names = [] {
        std::string all;
        for (const ScreenshotWindow& window : kWindows) {
            // A separator goes before every name but the first, giving "MainWindow, MainTaskMenu,
            // ...".
            if (!all.empty()) all += ", ";
            all += window.name;
        }
        return all;
    }();
    return names.c_str();
}
