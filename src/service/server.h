// `palomarix-service run DIR`: serves from a data folder in the foreground until SIGTERM or
// SIGINT, then finishes the requests under way, closes the database and returns 0.
#pragma once

#include <string>

// Blocks the stop signals in the calling thread, and so in every thread started after it;
// call first thing in main. One thread then waits for them (RunService).
void BlockStopSignals();

// The exit status: 0 after a clean stop, 1 when the service could not start.
int RunService(const std::string& dataDir);
