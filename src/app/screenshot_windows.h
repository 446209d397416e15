// The windows the screenshot tool can show, by name. Adding a window is one entry in the table
// of screenshot_windows.cpp: its name and a function that creates it, shown and not modal, with
// sample content.
#pragma once

#include "platform/window.h"

struct ScreenshotWindow {
    const char* name;
    HWND (*open)();
};

const ScreenshotWindow* FindScreenshotWindow(const char* name);
// "MessageBox, PromptBox, ..." for the usage text.
const char* ScreenshotWindowNames();
