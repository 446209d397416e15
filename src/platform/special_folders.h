// The user's special folders: where per-user data and pictures live on this desktop.
#pragma once

#include <string>

// Folder identifiers, with the values the program has always used for them.
constexpr int CSIDL_LOCAL_APPDATA = 28;  // $XDG_DATA_HOME, else ~/.local/share
constexpr int CSIDL_MYPICTURES = 39;     // the XDG pictures folder, else ~/Pictures

// The folder's full path, never created here. False when it cannot be determined (no home
// folder, or an identifier this platform does not know).
bool GetSpecialFolderPath(int csidl, std::wstring& path);

// The user's home folder: $HOME when it is an absolute path, else the password database's entry.
bool GetHomeFolder(std::wstring& path);
