// The icon in the desktop's notification area (system tray).
//
// A left click on the icon posts the record's callback message to its window with lParam
// WM_LBUTTONDOWN, a right click with WM_RBUTTONDOWN (wParam is the icon id). Where the desktop
// has no tray, adding still succeeds in keeping the record (the icon appears should a tray start
// later) but answers FALSE; the program's windows stay reachable through the task bar.
//
// Threads: any; the work is carried over to the UI thread.
#pragma once

#include "platform/window.h"

constexpr DWORD NIM_ADD = 0x0;
constexpr DWORD NIM_MODIFY = 0x1;
constexpr DWORD NIM_DELETE = 0x2;

constexpr UINT NIF_MESSAGE = 0x01;
constexpr UINT NIF_ICON = 0x02;
constexpr UINT NIF_TIP = 0x04;
constexpr UINT NIF_STATE = 0x08;
constexpr UINT NIF_INFO = 0x10;

constexpr DWORD NIS_HIDDEN = 0x1;

struct NOTIFYICONDATAW {
    DWORD cbSize = sizeof(NOTIFYICONDATAW);
    HWND hWnd = nullptr;
    UINT uID = 0;
    UINT uFlags = 0;
    UINT uCallbackMessage = 0;
    HICON hIcon = nullptr;
    WCHAR szTip[128] = {};
    DWORD dwState = 0;
    DWORD dwStateMask = 0;
    WCHAR szInfo[256] = {};
    UINT uTimeout = 0;
    WCHAR szInfoTitle[64] = {};
    DWORD dwInfoFlags = 0;
};

// NIM_ADD, NIM_MODIFY or NIM_DELETE of the icon (hWnd, uID). FALSE when there is no tray to show
// it in (NIM_ADD), or no such icon (NIM_MODIFY, NIM_DELETE).
BOOL Shell_NotifyIconW(DWORD message, NOTIFYICONDATAW* data);

// An icon read from an image file (PNG); nullptr when it cannot be read. Icons live as long as
// the process.
HICON LoadIconFromFileW(LPCWSTR path);
