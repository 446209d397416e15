#include "workspace/folder_scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cwctype>
#include <memory>

#include "common/text_convert.h"

namespace {

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

std::wstring Folded(const std::wstring& text) {
    std::wstring folded = text;
    for (auto& c : folded) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return folded;
}

}  // namespace

// Cameras name their HEIF files ".HIF", and photos copied by other tools come with any mix of
// letter cases: all are taken.
bool HasHeifExtension(const std::wstring& fileName) {
    const auto dot = fileName.rfind(L'.');
    if (dot == std::wstring::npos) return false;
    const std::wstring extension = Folded(fileName.substr(dot + 1));
    return extension == L"heic" || extension == L"heif" || extension == L"hif";
}

std::vector<ImageItem> ScanFolderForImages(const std::wstring& folder) {
    std::vector<ImageItem> items;
    ScanFolderForImages(folder, items);
    return items;
}

bool ScanFolderForImages(const std::wstring& folder, std::vector<ImageItem>& items) {
    items.clear();
    std::unique_ptr<DIR, DirCloser> dir(::opendir(WideToAnsi(folder).c_str()));
    if (!dir) return false;

    const std::wstring prefix = folder.empty() || folder.back() == L'/' ? folder : folder + L"/";
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::wstring name = AnsiToWide(entry->d_name);
        if (!HasHeifExtension(name)) continue;
        struct stat info {};
        const bool sized = ::fstatat(::dirfd(dir.get()), entry->d_name, &info, 0) == 0;
        items.push_back(ImageItem{name, prefix + name, sized ? info.st_size : 0, L""});
    }
    // Directory order on Linux file systems looks random; a list sorted by name is what users
    // expect to see.
    std::sort(items.begin(), items.end(), [](const ImageItem& a, const ImageItem& b) {
        const std::wstring foldedA = Folded(a.fileName), foldedB = Folded(b.fileName);
        return foldedA != foldedB ? foldedA < foldedB : a.fileName < b.fileName;
    });
    return true;
}
