// Creating folder paths, and the per-user folders below the user's data folder.
#pragma once

#include <string>

// Per-user folders, relative to the user's data folder.
inline constexpr wchar_t kConfigFolder[] = L"Palomarix/Config";    // the settings file
inline constexpr wchar_t kDataFolder[] = L"Palomarix/Data";        // the stored credentials
inline constexpr wchar_t kDownloadFolder[] = L"Larkspindle/Temp";  // the downloaded installer

// Creates every missing level of `fullPath` ("/a", "/a/b", "/a/b/c"), going on past a level that
// cannot be made, and returns the path unchanged. Failures are only logged, one line per level,
// on standard output; callers find out by using the folder. A relative path is made below the
// current folder.
std::wstring CreateFolderPath(const std::wstring& fullPath);

// The user's data folder, "/" and `relativePath`, created level by level as CreateFolderPath does.
// When the data folder cannot be determined the result is "/" and `relativePath`.
std::wstring GetPerUserFolder(const std::wstring& relativePath);
