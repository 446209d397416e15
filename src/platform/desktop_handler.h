// Whether the desktop has an application for a file, a folder or a web address.
//
// Opening hands the address to the desktop's opener, which returns before anything has started
// and reports success even when nothing can open it. So the desktop is asked first, the way its
// opener looks: the default application of the file's type, of "inode/directory" for a folder,
// of the scheme for a web address (or a web browser the opener falls back to).
//
// Threads: any; it waits for the desktop's answer (a short-lived helper program).
#pragma once

#include <string>

enum class DesktopAnswer {
    kHasHandler,
    kNoHandler,
    kUnknown,  // the desktop could not be asked (no xdg-mime): let the opener try
};

// url: "file:///..." (an existing local file or folder) or an http(s) address.
DesktopAnswer AskDesktopForHandler(const std::string& url);
