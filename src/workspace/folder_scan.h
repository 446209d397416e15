// The images a folder holds, as "add a folder" collects them.
#pragma once

#include <string>
#include <vector>

#include "workspace/task_queue.h"

// The entries of `folder` (not of its sub-folders) whose name has, after its last ".", "heic",
// "heif" or "hif" in any letter case, ordered by name without regard to case. Only names and sizes
// are looked at: a folder so named is collected like a file, and its job fails when it runs.
// Each item carries the entry's name, the folder's path, "/" and the name, and the entry's size
// (0 when it cannot be read). Empty when the folder cannot be read.
std::vector<ImageItem> ScanFolderForImages(const std::wstring& folder);
// The same, telling an empty folder from one that cannot be read (false, `items` empty).
bool ScanFolderForImages(const std::wstring& folder, std::vector<ImageItem>& items);

// Whether a file name has one of the extensions above.
bool HasHeifExtension(const std::wstring& fileName);
