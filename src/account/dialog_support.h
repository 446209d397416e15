// What the account dialogs share: showing a prompt, running a request
// while the dialog waits, and the texts of their edit boxes. UI thread only.
#pragma once

#include <functional>
#include <string>

#include "ui/ui.h"

// A PromptBoxDialog made with `owner` and `text`, a child of `parent`, centred and modal.
void ShowAccountPrompt(CWindowWnd* owner, HWND parent, LPCTSTR text);

// Runs `request` on a worker while the windows keep painting and take no input (RunWhileBusy).
// False when `window` is gone by the time it returns: the caller's object may be gone with it
// and must not be touched any more.
bool RequestWhileWaiting(HWND window, const std::function<void()>& request);

// The text of a control, empty when there is none.
std::wstring TextOf(CControlUI* control);
void SetTextOf(CControlUI* control, LPCTSTR text);

// The control named so, or nullptr; a missing one is reported once on standard error.
CControlUI* FindAccountControl(CPaintManagerUI& manager, LPCTSTR layout, LPCTSTR name);
