/*
 * Writes each job line whole to standard output or standard error, flushing output lines at once.
 */
#include "convert/job_reporter.h"

#include <cstdio>

void ReportToStandardStreams(JobStream stream, const std::string& line) {
    std::FILE* out = stream == JobStream::kOutput ? stdout : stderr;
    std::fputs(line.c_str(), out);
    // Standard error is never fully buffered, so only standard output needs an explicit flush.
    if (stream == JobStream::kOutput) std::fflush(out);
}
