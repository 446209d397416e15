// Walking the program's top-level windows.
#pragma once

#include "platform/window.h"

using WNDENUMPROC = BOOL (*)(HWND, LPARAM);

// Calls `proc` for every top-level window of this process until it answers FALSE. FALSE when the
// walk was stopped that way. Threads: any; the walk runs on the UI thread.
BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam);
