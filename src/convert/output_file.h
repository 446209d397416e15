// Writes an output file so that readers only ever see a whole file: the bytes go to a fresh
// temporary file in the target's folder, which replaces the target by rename once everything
// is on disk. A failure, or an object destroyed before Commit, removes the temporary file and
// leaves an earlier file of the target's name untouched. Two writers of one name race only on
// the rename, so the survivor is one whole file.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    // Creates the temporary file beside `target`. On failure prints
    // "Can't open <target>: <reason>" to standard error and returns false.
    bool Open(const std::string& target);
    // The open stream; valid between a successful Open and Commit.
    std::FILE* Stream() const { return stream_; }
    // Writes `size` bytes; false (with a message) when the stream takes fewer.
    bool Write(const void* data, std::size_t size);
    // Flushes, syncs and closes the temporary file and renames it over the target. False, with
    // a message and the temporary file removed, when any of these steps fails.
    bool Commit();

private:
    void Discard();
    void ReportError(const char* step, int error) const;

    std::string target_;
    std::string temporary_;
    std::FILE* stream_ = nullptr;
    std::vector<char> buffer_;
};
