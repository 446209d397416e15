#include "upgrade/modal_on_ui_thread.h"

#include "platform/ui_thread.h"

UINT RunModalOnUiThread(const DialogOwner& owner, bool parentedToOwner,
                        const std::function<WindowImplBase*(CWindowWnd* owner)>& makeDialog,
                        HWND* shown) {
    UINT result = 0;
    RunOnUiThreadAndWait([&] {
        // A window object lives exactly as long as its window: the handle says whether it does.
        if (owner.window && !IsWindow(owner.hwnd)) return;
        WindowImplBase* dialog = makeDialog(owner.window);
        if (!dialog->Create(parentedToOwner ? owner.hwnd : nullptr, nullptr, UI_WNDSTYLE_DIALOG,
                            UI_WNDSTYLE_EX_DIALOG, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                            CW_USEDEFAULT)) {
            // Without a window the dialog is still ours.
            delete dialog;
            return;
        }
        dialog->CenterWindow();
        if (shown) *shown = dialog->GetHWND();
        result = dialog->ShowModal();
        if (shown) *shown = nullptr;
    });
    return result;
}
