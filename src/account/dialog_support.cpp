/*
 * Helpers the account dialogs share: showing a prompt, waiting on a request, and reading or
 * setting control text, each accepting a null control.
 */
#include "account/dialog_support.h"

#include <cstdio>

#include "dialogs/prompt_box_dialog.h"
#include "dialogs/run_modal.h"
#include "platform/busy_wait.h"

void ShowAccountPrompt(CWindowWnd* owner, HWND parent, LPCTSTR text) {
    RunModalDialog(new PromptBoxDialog(owner, text), parent);
}

bool RequestWhileWaiting(HWND window, const std::function<void()>& request) {
    RunWhileBusy(request);
    // Checked after the wait, because the window may have been destroyed while messages kept being
    // dispatched.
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
    // Every failed lookup prints the layout and the control name.
    if (!control) std::fprintf(stderr, "%ls: no control \"%ls\"\n", layout, name);
    return control;
}
