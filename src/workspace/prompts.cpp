#include "workspace/prompts.h"

#include "dialogs/message_box_dialog.h"
#include "dialogs/prompt_box_dialog.h"

namespace {

// Creates the dialog as a pop-up of its owner, centres it and runs it modally. The dialog
// deletes itself once its window is gone; one that never got a window is deleted here.
UINT RunModal(WindowImplBase* dialog, CWindowWnd* owner) {
    HWND parent = owner ? owner->GetHWND() : nullptr;
    if (!dialog->Create(parent, nullptr, UI_WNDSTYLE_DIALOG, UI_WNDSTYLE_EX_DIALOG, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT)) {
        delete dialog;
        return 0;
    }
    dialog->CenterWindow();
    return dialog->ShowModal();
}

}  // namespace

void ShowPromptBox(CWindowWnd* owner, LPCTSTR text) {
    RunModal(new PromptBoxDialog(owner, text), owner);
}

UINT ShowMessageBox(CWindowWnd* owner, LPCTSTR text) {
    return RunModal(new MessageBoxDialog(owner, text), owner);
}
