/*
 * Runs a skin dialog modally and deletes it here only when its window cannot be created.
 */
#include "dialogs/run_modal.h"

UINT RunModalDialog(WindowImplBase* dialog, HWND parent, HWND* shown) {
    if (!dialog->Create(parent, nullptr, UI_WNDSTYLE_DIALOG, UI_WNDSTYLE_EX_DIALOG, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT)) {
        delete dialog;
        return 0;
    }
    dialog->CenterWindow();
    if (shown) *shown = dialog->GetHWND();
    const UINT result = dialog->ShowModal();
    // Cleared once the modal loop returns, so the caller keeps no handle to a closed dialog.
    if (shown) *shown = nullptr;
    return result;
}
