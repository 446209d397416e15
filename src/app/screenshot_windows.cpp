#include "app/screenshot_windows.h"

#include <cstring>
#include <string>

#include "app/message_box_dialog.h"
#include "app/prompt_box_dialog.h"

namespace {

// Creates a dialog the way the program does, without its modal loop.
HWND OpenDialog(WindowImplBase* dialog) {
    HWND hwnd = dialog->Create(nullptr, nullptr, UI_WNDSTYLE_DIALOG, UI_WNDSTYLE_EX_DIALOG,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT);
    dialog->CenterWindow();
    return hwnd;
}

const ScreenshotWindow kWindows[] = {
    {"MessageBox", [] { return OpenDialog(new MessageBoxDialog(nullptr, L"正在转换中,确定要退出吗?")); }},
    {"PromptBox", [] { return OpenDialog(new PromptBoxDialog(nullptr, L"请先勾选要转换的文件!")); }},
};

}  // namespace

const ScreenshotWindow* FindScreenshotWindow(const char* name) {
    for (const ScreenshotWindow& window : kWindows) {
        if (std::strcmp(window.name, name) == 0) return &window;
    }
    return nullptr;
}

const char* ScreenshotWindowNames() {
    static const std::string names = [] {
        std::string all;
        for (const ScreenshotWindow& window : kWindows) {
            if (!all.empty()) all += ", ";
            all += window.name;
        }
        return all;
    }();
    return names.c_str();
}
