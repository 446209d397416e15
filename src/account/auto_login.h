// The automatic login at start: the stored credentials are sent once, on a thread of their own,
// and the reply is handed to the UI thread, which fills UserInfo and switches the main window to
// its logged-in view. The user never sees a message from it.
//
// Who wins: anything the user does with the account while the request runs (an interactive
// login, a logout) wins, and the automatic reply is then dropped. A reply that arrives after the
// main window is gone is dropped (and freed) by the message queue.
#pragma once

#include <cstdint>
#include <string>

#include "ui/ui.h"

// Posted to the main window: wParam is an AutoLoginReply* the receiver hands to
// OnAutoLoginReply, which frees it.
constexpr UINT WM_AUTO_LOGIN_REPLY = WM_USER + 250;

struct AutoLoginReply {
    std::string account;  // as stored
    std::string reply;    // the service's reply text
    std::uint64_t actionCount = 0;
};

struct AutoLoginStart {
    HWND mainWindow = nullptr;
    std::uint64_t actionCount = 0;  // AccountActionCount() when it started
};

// UI thread: starts AutoLoginThread, detached, for `mainWindow`.
void StartAutoLogin(HWND mainWindow);

// The thread's procedure: reads "local.dat", logs in, posts WM_AUTO_LOGIN_REPLY on success.
// Failures are logged (glog, source "MainWnd") or silent, as each step says.
void AutoLoginThread(AutoLoginStart start);

// UI thread, for WM_AUTO_LOGIN_REPLY: applies a "ret" 0 reply unless the user acted meanwhile.
// Frees the record.
void OnAutoLoginReply(CWindowWnd* mainWindow, WPARAM wParam);
