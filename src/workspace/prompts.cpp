/*
 * Runs the two modal dialogs over an owner window; with no owner, the dialog is run with a null
 * parent handle.
 */
#include "workspace/prompts.h"

#include "dialogs/message_box_dialog.h"
#include "dialogs/prompt_box_dialog.h"
#include "dialogs/run_modal.h"

void ShowPromptBox(CWindowWnd* owner, LPCTSTR text) {
    RunModalDialog(new PromptBoxDialog(owner, text), owner ? owner->GetHWND() : nullptr);
}

UINT ShowMessageBox(CWindowWnd* owner, LPCTSTR text) {
    return RunModalDialog(new MessageBoxDialog(owner, text), owner ? owner->GetHWND() : nullptr);
}
