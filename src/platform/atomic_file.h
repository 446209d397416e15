// Whole-file reads and crash-safe file replacement.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

enum class ReadResult { kRead, kMissing, kFailed };

// Reads the whole file into `bytes`. kMissing when it does not exist; kFailed for any other error.
ReadResult ReadWholeFile(const std::string& path, std::string& bytes);

// A file written under a fresh hidden name in its target's folder, which replaces the target by
// rename only once every byte has reached the disk, so readers see either the old file or the new
// one, never a part of either. Destroyed or discarded before Commit, it is removed and the target
// stays as it was. Two writers of one target race only on the rename: the survivor is one whole
// file. A leftover after a crash or a kill is named after its target:
// ".NAME.XXXXXXXX.palomarix-part", which IsTemporaryFileName recognises.
class AtomicFileWriter {
  public:
    AtomicFileWriter() = default;
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
    ~AtomicFileWriter() { Discard(); }

    // Creates the temporary file for `target`. Its permission bits are `exactMode` when given,
    // else 0666 less the umask, as for any new file. False when it cannot be created.
    bool Open(const std::string& target, std::optional<mode_t> exactMode = std::nullopt);
    // The open stream; valid between a successful Open and Commit or Discard.
    std::FILE* Stream() const { return stream_; }
    // Flushes, syncs and closes the temporary file and renames it over the target. False, with
    // the temporary file removed, when any of these steps fails.
    bool Commit();
    // Closes and removes the temporary file, if any.
    void Discard();

    // After a failed Open or Commit: the step that failed ("open", "write", "sync", "close" or
    // "rename") and its errno value.
    const char* FailedStep() const { return failedStep_; }
    int Error() const { return error_; }

  private:
    bool Fail(const char* step, int error);

    std::string target_;
    std::string temporary_;
    std::FILE* stream_ = nullptr;
    const char* failedStep_ = "";
    int error_ = 0;
};

// Writes `bytes` through an AtomicFileWriter. A replaced file keeps its permission bits; a new
// one gets `newFileMode`. False (and the old file untouched, the temporary file removed) when
// any step fails.
bool ReplaceFileAtomically(const std::string& path, std::string_view bytes,
                           unsigned newFileMode = 0644);

// Whether a file name has the form of our temporary files.
bool IsTemporaryFileName(std::string_view name);
// Removes from `folder` (not its sub-folders) our temporary files last changed more than
// `olderThan` ago, which no live writer can be using; returns how many went.
int RemoveStaleTemporaryFiles(const std::string& folder, std::chrono::seconds olderThan);
// Removes the temporary files of writers not yet finished, for a process about to end without
// waiting for them. Their writers fail at Commit.
void RemoveUnfinishedTemporaryFiles();
