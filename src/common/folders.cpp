/*
 * Creates folder paths level by level with POSIX calls, logging each failed level without
 * stopping, and builds per-user folders on top of that.
 */
#include "common/folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include "common/console_lines.h"
#include "common/text_convert.h"
#include "platform/special_folders.h"

namespace {

void CreateLevel(const std::wstring& level, bool last) {
    const std::string narrow = WideToAnsi(level);
    // A level that already exists, as anything, counts as done; the 0777 passed to mkdir is
    // narrowed by the process umask.
    if (::access(narrow.c_str(), F_OK) == 0 || ::mkdir(narrow.c_str(), 0777) == 0) return;
    WriteWideLine((last ? L"create dir error curPath: " : L"create dir error fullPath: ") + level);
}

}  // namespace

std::wstring CreateFolderPath(const std::wstring& fullPath) {
    if (fullPath.empty()) return fullPath;
    // The root "/" of an absolute path always exists; the levels start after it.
    const std::size_t firstLevel = fullPath.front() == L'/' ? 1 : 0;
    // For "/a/b" the loop makes "/a" and the last call makes "/a/b"; for "a/b" it makes "a" first.
    for (auto slash = fullPath.find(L'/', firstLevel); slash != std::wstring::npos;
         slash = fullPath.find(L'/', slash + 1)) {
        CreateLevel(fullPath.substr(0, slash), false);
    }
    CreateLevel(fullPath, true);
    return fullPath;
}

std::wstring GetPerUserFolder(const std::wstring& relativePath) {
    std::wstring base;
    if (!GetSpecialFolderPath(CSIDL_LOCAL_APPDATA, base)) base.clear();
    return CreateFolderPath(base + L"/" + relativePath);
}
