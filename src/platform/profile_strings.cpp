/*
 * Reads and writes single values of an INI file by loading the whole file, splitting it into lines
 * and locating the section and key. A write edits or inserts only the one affected line, then
 * writes every line back through an atomic replace. ParseLines keeps each line's text, its
 * trailing carriage return included, and remembers the BOM so that Serialise can restore both.
 * Find makes one pass for the first matching section and its first matching key, and records where
 * a new key would go. One process-wide mutex covers each read and each read-modify-write, so calls
 * within the process cannot interleave.
 */
#include "platform/profile_strings.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/utf8_codec.h"

namespace {

// The characters Trim strips; '\r' is among them, so CRLF endings never leak into names or values.
constexpr std::wstring_view kBlanks = L" \t\r\n\v\f";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Allocated once and never destroyed, so the lock has no destructor to run at process exit.
std::mutex& ProfileLock() {
    static auto* lock = new std::mutex;
    return *lock;
}

// An empty or all-blank text gives an empty view; L"  ab \r" gives L"ab".
std::wstring_view Trim(std::wstring_view text) {
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::wstring_view::npos) return {};
    const auto last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

// Only A to Z are folded, so non-ASCII letters must match exactly.
wchar_t FoldAscii(wchar_t c) {
    return (c >= L'A' && c <= L'Z') ? c - L'A' + L'a' : c;
}

bool SameName(std::wstring_view a, std::wstring_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](wchar_t x, wchar_t y) { return FoldAscii(x) == FoldAscii(y); });
}

// The file as lines; each line keeps its own text (a trailing '\r' included) so that lines the
// program does not change are written back exactly as they were.
struct IniText {
    std::vector<std::wstring> lines;
    // Set when the file began with a UTF-8 BOM; Serialise writes it back.
    bool bom = false;
    bool crlf = false;  // lines the program adds end the way the file's first line does
};

// Each '\n' ends a line, and a final line without one still counts; empty input gives no lines.
// "a\r\nb" gives L"a\r" and L"b" and sets crlf.
IniText ParseLines(std::string_view bytes) {
    IniText text;
    if (bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
        text.bom = true;
        bytes.remove_prefix(kUtf8Bom.size());
    }
    // Decoding stops at a NUL, so the file is decoded line by line.
    std::size_t start = 0;
    while (start < bytes.size()) {
        auto end = bytes.find('\n', start);
        if (end == std::string_view::npos) end = bytes.size();
        text.lines.push_back(DecodeUtf8(bytes.substr(start, end - start)));
        start = end + 1;
    }
    // Only the first line decides, so a file with mixed endings gets new lines in the first line's
    // style.
    if (!text.lines.empty() && !text.lines.front().empty() && text.lines.front().back() == L'\r') {
        text.crlf = true;
    }
    return text;
}

// Every line, the last included, is followed by '\n', so a file without a final newline gains one
// when written.
std::string Serialise(const IniText& text) {
    std::string bytes = text.bom ? std::string(kUtf8Bom) : std::string();
    for (const auto& line : text.lines) {
        bytes += EncodeUtf8(line, Utf8Mode::kFileName);
        bytes += '\n';
    }
    return bytes;
}

// Text after the first ']' is ignored, so "[ Main ] ; note" names "Main"; a '[' with no ']' is not
// a header.
std::optional<std::wstring_view> SectionName(std::wstring_view line) {
    line = Trim(line);
    if (line.empty() || line.front() != L'[') return std::nullopt;
    const auto close = line.find(L']');
    if (close == std::wstring_view::npos) return std::nullopt;
    return Trim(line.substr(1, close - 1));
}

struct KeyLine {
    std::wstring_view key;
    std::wstring_view value;
};

// The value is everything after the first '=', so "a = b=c" gives key "a" and value "b=c";
// comments, headers, lines without '=' and empty keys are not entries.
std::optional<KeyLine> ParseKeyLine(std::wstring_view line) {
    line = Trim(line);
    if (line.empty() || line.front() == L';' || line.front() == L'[') return std::nullopt;
    const auto equals = line.find(L'=');
    if (equals == std::wstring_view::npos) return std::nullopt;
    const auto key = Trim(line.substr(0, equals));
    if (key.empty()) return std::nullopt;
    return KeyLine{key, Trim(line.substr(equals + 1))};
}

struct Location {
    std::optional<std::size_t> section;  // index of the section's header line
    std::optional<std::size_t> key;      // index of the key's line
    std::size_t lastEntry = 0;           // last key line of the section, else its header
};

// Keys before the matching section are skipped, and the scan stops at the next header, so a later
// section of the same name is never searched. With the header at 2, keys at 3 and 5 and a comment
// at 6, lastEntry is 5 and a new key is inserted at 6.
Location Find(const IniText& text, std::wstring_view section, std::wstring_view key) {
    Location where;
    for (std::size_t i = 0; i < text.lines.size(); ++i) {
        if (auto name = SectionName(text.lines[i])) {
            if (where.section) break;  // the first section of that name ends here
            // lastEntry starts at the header, so an empty section gets its first key right after
            // it.
            if (SameName(*name, section)) where.section = where.lastEntry = i;
            continue;
        }
        if (!where.section) continue;
        if (auto entry = ParseKeyLine(text.lines[i])) {
            where.lastEntry = i;
            if (!where.key && SameName(entry->key, key)) where.key = i;
        }
    }
    return where;
}

// Only a matching pair is removed: "\"x\"" gives x, while "\"x'" and a lone quote are kept whole.
std::wstring_view Unquote(std::wstring_view value) {
    if (value.size() >= 2 && (value.front() == L'"' || value.front() == L'\'') &&
        value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

bool HasLineBreak(std::wstring_view text) {
    return text.find_first_of(L"\r\n") != text.npos;
}

std::string FilePath(const wchar_t* fileName) {
    return EncodeUtf8(fileName ? fileName : L"", Utf8Mode::kFileName);
}

}  // namespace

// The file is read and parsed under the lock; the value is copied out after it is released. A
// value "hello" with size 4 copies "hel" and returns 3.
DWORD GetPrivateProfileStringW(const wchar_t* appName, const wchar_t* keyName,
                               const wchar_t* defaultValue, wchar_t* returnedString, DWORD size,
                               const wchar_t* fileName) {
    if (!returnedString || size == 0) return 0;
    // Terminated first so that every early return leaves an empty string.
    returnedString[0] = L'\0';
    if (!appName || !keyName) return 0;

    std::wstring value;
    bool found = false;
    {
        std::lock_guard<std::mutex> guard(ProfileLock());
        std::string bytes;
        if (ReadWholeFile(FilePath(fileName), bytes) == ReadResult::kRead) {
            const IniText text = ParseLines(bytes);
            const Location where = Find(text, Trim(appName), Trim(keyName));
            if (where.key) {
                value = Unquote(ParseKeyLine(text.lines[*where.key])->value);
                found = true;
            }
        }
    }
    if (!found) {
        std::wstring_view fallback = defaultValue ? defaultValue : L"";
        // Only spaces are cut, not tabs. For an all-space default, find_last_not_of gives npos,
        // npos + 1 wraps to 0, and the result is empty.
        value = fallback.substr(0, fallback.find_last_not_of(L' ') + 1);
    }
    const std::size_t copied = std::min<std::size_t>(value.size(), size - 1);
    std::copy_n(value.begin(), copied, returnedString);
    returnedString[copied] = L'\0';
    return static_cast<DWORD>(copied);
}

BOOL WritePrivateProfileStringW(const wchar_t* appName, const wchar_t* keyName,
                                const wchar_t* value, const wchar_t* fileName) {
    if (!appName || !keyName || !value || !fileName) return FALSE;
    const std::wstring_view section = Trim(appName);
    const std::wstring_view key = Trim(keyName);
    // A line break would let a value smuggle in lines of its own; "=" and "]" would be read back
    // as a different key or section.
    if (HasLineBreak(appName) || HasLineBreak(keyName) || HasLineBreak(value) || key.empty() ||
        key.find(L'=') != key.npos || key.front() == L'[' || key.front() == L';' ||
        section.find(L']') != section.npos) {
        return FALSE;
    }

    std::lock_guard<std::mutex> guard(ProfileLock());
    const std::string path = FilePath(fileName);
    std::string bytes;
    // Only a failed read stops the write; with any other result the write goes on with the bytes
    // as read.
    if (ReadWholeFile(path, bytes) == ReadResult::kFailed) return FALSE;

    IniText text = ParseLines(bytes);
    const Location where = Find(text, section, key);
    // The value is written as given, but reading trims blanks and strips a matching pair of
    // quotes, so those parts do not round-trip.
    const std::wstring entry = std::wstring(key) + L"=" + value;
    const std::wstring cr = text.crlf ? L"\r" : L"";
    if (where.key) {
        // The replaced line stands where the old one did and takes the file's line ending.
        text.lines[*where.key] = entry + cr;
    } else if (where.section) {
        text.lines.insert(text.lines.begin() + static_cast<std::ptrdiff_t>(where.lastEntry) + 1,
                          entry + cr);
    } else {
        // A missing section is appended at the end of the file together with its key.
        text.lines.push_back(L"[" + std::wstring(section) + L"]" + cr);
        text.lines.push_back(entry + cr);
    }
    return ReplaceFileAtomically(path, Serialise(text)) ? TRUE : FALSE;
}
