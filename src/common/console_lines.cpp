/*
 * Converts the line to narrow text and writes it, with its newline, while holding the stdout lock.
 */
#include "common/console_lines.h"

#include <cstdio>
#include <string>

#include "common/text_convert.h"

void WriteWideLine(std::wstring_view line) {
    const std::string bytes = WideToAnsi(line) + "\n";
    flockfile(stdout);
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
    funlockfile(stdout);
}
