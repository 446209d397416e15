// The images of one pick in the open-file dialog: the dialog hands back its folder and the
// names chosen there; each becomes a full path and a name to show. Paths have no length limit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PickedImage {
    std::wstring fileName;    // the part of sourcePath after its last "/"
    std::wstring sourcePath;  // folder, "/" unless the folder ends in one, name
};

// The folder followed by the name, with exactly the one "/" the folder may lack.
std::wstring JoinFolderAndName(const std::wstring& folder, const std::wstring& name);
// The part after the last "/"; the whole text when there is none.
std::wstring FileNameOfPath(const std::wstring& path);
// One entry per name, in the dialog's order; the list ends at the first empty name.
std::vector<PickedImage> PickedImagesOf(const std::wstring& folder,
                                        const std::vector<std::wstring>& names);
// The file's real size in bytes (files beyond 4 GiB included); 0 when it cannot be read.
std::int64_t FileSizeOfPath(const std::string& path);
