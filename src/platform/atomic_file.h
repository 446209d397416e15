// Whole-file reads and crash-safe whole-file replacement.
#pragma once

#include <string>
#include <string_view>

enum class ReadResult { kRead, kMissing, kFailed };

// Reads the whole file into `bytes`. kMissing when it does not exist; kFailed for any other error.
ReadResult ReadWholeFile(const std::string& path, std::string& bytes);

// Writes `bytes` to a temporary file beside `path` and renames it over `path` once every byte has
// reached the disk, so readers see either the old file or the new one, never a part of either.
// A replaced file keeps its permission bits; a new one gets `newFileMode`. False (and the old file
// untouched, the temporary file removed) when any step fails.
bool ReplaceFileAtomically(const std::string& path, std::string_view bytes,
                           unsigned newFileMode = 0644);
