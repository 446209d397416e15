// Conversions between the UI's wide text and the narrow encodings files and services need.
// The system code page is UTF-8 here, so narrowing a path loses nothing; file names that are not
// valid UTF-8 survive a round trip through wide text unchanged. All stop at the first NUL.
#pragma once

#include <string>
#include <string_view>

// For file paths and values handed to libraries and the runtime's file functions.
std::string WideToAnsi(std::wstring_view text);
// For text sent to other programs: always valid UTF-8 (unrepresentable characters become U+FFFD).
std::string WideToUtf8(std::wstring_view text);
// The inverse of WideToAnsi.
std::wstring AnsiToWide(std::string_view text);
