// The desktop's open-file dialog and folder browser.
//
// Threads: any; the dialogs run on the UI thread, modal to their owner, and the caller waits.
#pragma once

#include <string>
#include <vector>

#include "platform/window.h"

// What the open-file dialog gives back: the folder and the names chosen in it. A name may hold
// a relative path when the user typed one that leads elsewhere.
struct OpenFileNames {
    std::wstring folder;
    std::vector<std::wstring> names;
};

// Lets the user pick one or more existing files, showing those that match `patterns` (separated
// by ";", e.g. "*.heic;*.heif") under the label `description`, starting in `startFolder` (the
// dialog's own choice when null, empty or gone). FALSE when cancelled.
BOOL GetOpenFileNamesW(HWND owner, LPCWSTR description, LPCWSTR patterns, OpenFileNames* result,
                       LPCWSTR startFolder = nullptr);

// What the folder browser lets the user do beside choosing.
enum class FolderBrowsing {
    kChooseOnly,      // nothing is changed on disk (a folder to read from)
    kMayMakeFolders,  // "new folder" works (a folder to write to)
};

// Lets the user pick a folder, starting in `startFolder` (as above). FALSE when cancelled or the
// choice is not a local folder.
BOOL BrowseForFolderW(HWND owner, LPCWSTR title, std::wstring* folder,
                      LPCWSTR startFolder = nullptr,
                      FolderBrowsing browsing = FolderBrowsing::kChooseOnly);
