// Whole-file reads and writes the service needs for its configuration, pages and outbox.
#pragma once

#include <cstddef>
#include <string>

// Reads the whole regular file; false (and `error` set) when it cannot be read or is larger
// than `maxBytes`.
bool ReadWholeFile(const std::string& path, std::size_t maxBytes, std::string* contents,
                   std::string* error);

// Writes `contents` to a temporary file in the same folder, with permission bits `mode`, and
// renames it over `path`, so a reader never sees half a file.
bool WriteFileAtomically(const std::string& path, const std::string& contents, unsigned mode,
                         std::string* error);

// Appends `line` (which ends with "\n") in one write to a file opened for appending, created
// with permission bits `mode` when missing. Lines of concurrent writers never interleave.
bool AppendLineToFile(const std::string& path, const std::string& line, unsigned mode,
                      std::string* error);

// The lower-case hex SHA-256 of the file's contents; "" (and `error` set) when it cannot be read.
std::string Sha256OfFile(const std::string& path, std::string* error);

// `path` when it is absolute, else `folder` + "/" + `path`.
std::string ResolvePath(const std::string& folder, const std::string& path);
