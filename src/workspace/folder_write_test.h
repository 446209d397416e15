// Whether converted files can be written into a folder the user chose.
#pragma once

#include <string>

// Creates a test file in `folder` and removes it again; true when the creation succeeded. The
// test file is "PalomarixTmp", or a unique name beside it when a file of that name is already
// there, so a file of the user's is never replaced or removed.
bool CanCreateFilesIn(const std::string& folder);
