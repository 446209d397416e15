#include "workspace/failure_text.h"

#include <string_view>

#include "common/text_convert.h"

namespace {

bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// The job's lines (conversion_task.cpp, the writers, libheif's messages inside them) sorted by
// what the user can do about them. Checked in this order: a file that is not HEIF at all also
// fails to read, and a picture refused for its size is no damaged file.
const wchar_t* UserWordsFor(std::string_view reason) {
    if (StartsWith(reason, "Can't ")) return L"无法写入输出目录";
    if (Contains(reason, "too large") || Contains(reason, "Security limit")) return L"图片过大";
    if (Contains(reason, "not an HEIF file") || Contains(reason, "No 'ftyp' box") ||
        Contains(reason, "Unsupported file type") || Contains(reason, "unsupported HEIF file")) {
        return L"不是 HEIF 文件";
    }
    if (StartsWith(reason, "Could not read") || StartsWith(reason, "Could not decode") ||
        StartsWith(reason, "File doesn't contain") || Contains(reason, "undefined bit-depth")) {
        return L"文件已损坏";
    }
    return nullptr;
}

}  // namespace

std::wstring FailureToolTip(const std::string& reason) {
    if (reason.empty()) return L"转换失败";
    const std::wstring message = AnsiToWide(reason);
    const wchar_t* words = UserWordsFor(reason);
    return words ? std::wstring(words) + L"\n" + message : message;
}
