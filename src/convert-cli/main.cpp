// palomarix-convert: converts HEIF photos from the command line with the desktop's engine, task
// queue and settings.
#include <cstdio>

#include "batch_run.h"
#include "cli_options.h"

int main(int argc, char** argv) {
    const ParseResult parsed = ParseCommandLine(argc, argv);
    switch (parsed.kind) {
        case ParseResult::kHelp:
            std::fputs(kUsageText, stdout);
            return 0;
        case ParseResult::kUsageError:
            std::fprintf(stderr, "palomarix-convert: %s\n\n%s", parsed.error.c_str(), kUsageText);
            return 2;
        case ParseResult::kRun:
            break;
    }
    return RunBatch(parsed.options);
}
