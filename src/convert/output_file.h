// An output image file that readers only ever see whole: the bytes go to a temporary file beside
// the target, which replaces the target once everything is on disk (AtomicFileWriter). A failure,
// or an object destroyed before Commit, removes the temporary file and leaves an earlier file of
// the target's name untouched. Failures are told to the writer's reporter in the writers' words.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "convert/job_reporter.h"
#include "platform/atomic_file.h"

class OutputFile {
  public:
    // Failures go to `reporter` (as JobStream::kError); standard error when it is empty.
    explicit OutputFile(JobReporter reporter = {});
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates the temporary file beside `target`. On failure reports
    // "Can't open <target>: <reason>" and returns false.
    bool Open(const std::string& target);
    // The open stream; valid between a successful Open and Commit.
    std::FILE* Stream() const { return file_.Stream(); }
    // Writes `size` bytes; false (with a message) when the stream takes fewer.
    bool Write(const void* data, std::size_t size);
    // Flushes, syncs and closes the temporary file and renames it over the target. False, with
    // a message and the temporary file removed, when any of these steps fails.
    bool Commit();

  private:
    void ReportError(const char* step, int error) const;

    JobReporter reporter_;
    std::string target_;
    // Declared before the file so that it outlives the stream that uses it.
    std::vector<char> buffer_;
    AtomicFileWriter file_;
};
