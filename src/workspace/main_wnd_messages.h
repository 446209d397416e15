// The main window's private messages: all posted, all handled on the UI thread by CMainWnd.
#pragma once

#include "convert/conversion_task.h"  // WM_TASK_STATUS, WM_USER + 240, from the conversion jobs
#include "platform/win_types.h"

constexpr UINT WM_OPEN_OUTPUT_DIR = WM_USER + 200;  // no sender in this program
constexpr UINT WM_MENU_QUIT = WM_USER + 210;        // the main menu's items
constexpr UINT WM_MENU_HOME = WM_USER + 211;
constexpr UINT WM_MENU_HELP = WM_USER + 212;
constexpr UINT WM_MENU_FEEDBACK = WM_USER + 213;
constexpr UINT WM_CHECK_UPGRADE = WM_USER + 214;
constexpr UINT WM_TRAY_NOTIFY = WM_USER + 230;  // the tray icon; lParam is the mouse message
