// One run of the headless converter: the inputs become images of a TaskQueue whose jobs report to
// a message-only window; this thread handles their statuses in a GetMessageW loop.
#pragma once

#include "cli_options.h"

// Converts everything the options name and returns the exit status (0, 1 or 2).
int RunBatch(const CliOptions& options);
