// Opening files, folders and web pages in the desktop's default application.
//
// Threads: the UI thread (the desktop handler is started through Qt). It waits for the desktop's
// answer whether an application would take the file (a few milliseconds).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/win_types.h"

// Results below 33 are failures, as callers have always tested them.
constexpr std::intptr_t SE_ERR_FNF = 2;       // a local file or folder that does not exist
constexpr std::intptr_t SE_ERR_NOASSOC = 31;  // no application would take it
constexpr std::intptr_t kShellOpened = 42;

// Opens `file` with the only verb there is, "open" (a null verb means "open" too): a local file
// or folder, or a web address (http, https). SE_ERR_NOASSOC when the desktop has no application
// for it (see desktop_handler.h). `owner`, `parameters`, `directory` and `showCommand`
// are accepted for the callers' sake; the desktop decides how the application's window appears.
// Returns kShellOpened on success, a value of 32 or less on failure.
std::intptr_t ShellExecuteW(HWND owner, const wchar_t* verb, const wchar_t* file,
                            const wchar_t* parameters, const wchar_t* directory, int showCommand);

// Tests replace the desktop handler so that nothing is launched; the handler gets the address
// ("file:///..." or the web address) and answers whether it opened it. An empty one restores the
// desktop's.
void SetShellOpenHandler(std::function<bool(const std::string& url)> handler);
