// Where a conversion job's lines go: its diagnostics (standard error by default) and its
// "Written to PATH" line (standard output by default). The task queue's owner may hand the queue
// another reporter, which every job it starts then uses.
//
// Threads: jobs run on threads of their own and call a reporter at the same time; a reporter must
// be thread-safe. Each call carries one whole line, "\n" included.
#pragma once

#include <functional>
#include <string>

enum class JobStream { kOutput, kError };

using JobReporter = std::function<void(JobStream stream, const std::string& line)>;

// The default reporter: each line in one piece, so lines of concurrent jobs do not interleave.
void ReportToStandardStreams(JobStream stream, const std::string& line);
