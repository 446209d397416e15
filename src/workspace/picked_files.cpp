/*
 * Turns the open-file dialog's folder and chosen names into full paths and display names, and
 * reads a file's size through stat.
 */
#include "workspace/picked_files.h"

#include <sys/stat.h>

std::wstring JoinFolderAndName(const std::wstring& folder, const std::wstring& name) {
    if (!folder.empty() && folder.back() == L'/') return folder + name;
    return folder + L'/' + name;
}

std::wstring FileNameOfPath(const std::wstring& path) {
    std::size_t slash = path.rfind(L'/');
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::vector<PickedImage> PickedImagesOf(const std::wstring& folder,
                                        const std::vector<std::wstring>& names) {
    std::vector<PickedImage> images;
    for (const std::wstring& name : names) {
        // An empty name ends the list, so any names after it are dropped even when they are not
        // empty.
        if (name.empty()) break;
        std::wstring path = JoinFolderAndName(folder, name);
        images.push_back(PickedImage{FileNameOfPath(path), path});
    }
    return images;
}

std::int64_t FileSizeOfPath(const std::string& path) {
    struct stat info {};
    // Any stat failure, such as a missing or unreadable file, yields 0 rather than an error.
    if (stat(path.c_str(), &info) != 0) return 0;
    return static_cast<std::int64_t>(info.st_size);
}
