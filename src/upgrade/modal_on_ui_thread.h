// Running the upgrade's modal dialogs from whichever thread asks: the check at start runs on a
// thread of its own and waits while the UI thread shows the dialog; the check from the menu is on
// the UI thread already.
#pragma once

#include <functional>

#include "ui/ui.h"

// The window that owns the upgrade's dialogs, with its handle taken while the window surely
// existed. A check that outlives the window learns from the handle that it is gone, and then
// shows nothing and never touches the window object.
struct DialogOwner {
    CWindowWnd* window = nullptr;
    HWND hwnd = nullptr;

    // Call where `window` surely exists (on the UI thread, say).
    static DialogOwner Of(CWindowWnd* window) {
        return {window, window ? window->GetHWND() : nullptr};
    }
};

// On the UI thread: makes the dialog with `makeDialog` (given the owner's window object), creates
// its window (a pop-up of the owner's window when `parentedToOwner`, else of none), centres it,
// runs it modally and returns its result. 0, with nothing shown, when the owner's window is gone
// by then or the UI has ended. `shown`, when given, holds the dialog's window while it is open (it
// is read and written on the UI thread only).
UINT RunModalOnUiThread(const DialogOwner& owner, bool parentedToOwner,
                        const std::function<WindowImplBase*(CWindowWnd* owner)>& makeDialog,
                        HWND* shown = nullptr);
