#include "upgrade/modal_on_ui_thread.h"

#include "dialogs/run_modal.h"
#include "platform/ui_thread.h"

UINT RunModalOnUiThread(const DialogOwner& owner, bool parentedToOwner,
                        const std::function<WindowImplBase*(CWindowWnd* owner)>& makeDialog,
                        HWND* shown) {
    UINT result = 0;
    RunOnUiThreadAndWait([&] {
        // A window object lives exactly as long as its window: the handle says whether it does.
        if (owner.window && !IsWindow(owner.hwnd)) return;
        result =
            RunModalDialog(makeDialog(owner.window), parentedToOwner ? owner.hwnd : nullptr, shown);
    });
    return result;
}
