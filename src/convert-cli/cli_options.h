// The command line of palomarix-convert.
#pragma once

#include <optional>
#include <string>
#include <vector>

extern const char kUsageText[];

struct CliOptions {
    std::optional<std::string> format;        // "jpg", "png" or "bmp"; else the desktop's setting
    std::optional<int> quality;               // 0..100; else the desktop's setting
    std::optional<bool> keepExif;             // else the desktop's setting
    std::optional<std::string> outputFolder;  // else the desktop's output folder
    int jobs = 3;
    std::vector<std::string> inputs;
};

struct ParseResult {
    enum Kind { kRun, kHelp, kUsageError } kind = kRun;
    CliOptions options;
    std::string error;  // for kUsageError, one line without the program name
};

ParseResult ParseCommandLine(int argc, char** argv);
