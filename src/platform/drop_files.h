// Files and folders dropped onto a window from the desktop's file manager.
//
// A window that accepts drops gets WM_DROPFILES (posted) with wParam an HDROP that lists the
// dropped local paths; it reads them with DragQueryFileW and must give the HDROP back with
// DragFinish. Drops of anything but local files are refused while they are dragged.
#pragma once

#include "platform/window.h"

using HDROP = struct HDROP__*;

constexpr UINT WM_DROPFILES = 0x0233;

// Threads: any; the work is carried over to the UI thread.
void DragAcceptFiles(HWND hwnd, BOOL accept);

// index 0xFFFFFFFF: the number of paths. Otherwise the length of path `index` without its
// terminator; when `file` is given, the path is copied there too, cut to size - 1 characters and
// terminated. 0 for an index out of range.
UINT DragQueryFileW(HDROP drop, UINT index, LPWSTR file, UINT size);
void DragFinish(HDROP drop);
