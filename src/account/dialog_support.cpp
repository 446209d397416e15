#include "account/dialog_support.h"

#include <cstdio>

#include "dialogs/prompt_box_dialog.h"
#include "platform/busy_wait.h"

UINT RunAccountDialog(WindowImplBase* dialog, HWND parent) {
    if (!dialog->Create(parent, nullptr, UI_WNDSTYLE_DIALOG, UI_WNDSTYLE_EX_DIALOG, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT)) {
        delete dialog;
        return 0;
    }
    dialog->CenterWindow();
    return dialog->ShowModal();
}

void ShowAccountPrompt(CWindowWnd* owner, HWND parent, LPCTSTR text) {
    RunAccountDialog(new PromptBoxDialog(owner, text), parent);
}

bool RequestWhileWaiting(HWND window, const std::function<void()>& request) {
    RunWhileBusy(request);
    return IsWindow(window) != FALSE;
}

std::wstring TextOf(CControlUI* control) {
    return control ? control->GetText().str() : std::wstring();
}

void SetTextOf(CControlUI* control, LPCTSTR text) {
    if (control) control->SetText(text);
}

CControlUI* FindAccountControl(CPaintManagerUI& manager, LPCTSTR layout, LPCTSTR name) {
    CControlUI* control = manager.FindControl(name);
    if (!control) std::fprintf(stderr, "%ls: no control \"%ls\"\n", layout, name);
    return control;
}
