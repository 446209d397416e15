// Diagnostic lines written as wide text to standard output.
#pragma once

#include <string_view>

// Writes the line and an end of line to standard output and flushes it; whole lines do not mix
// with other threads' output. The text goes out as UTF-8 bytes: std::wcout would turn standard
// output wide-oriented, after which every printf to it is silently dropped.
void WriteWideLine(std::wstring_view line);
