/*
 * Implements CDuiString over a std::wstring, along with the case folding used to compare control
 * names. FoldedCompare folds ASCII directly and other characters with towlower. Format and
 * SmallFormat first rewrite the format with WideConventions, so that %s keeps meaning wide text,
 * then format into a growing buffer with vswprintf. Index and position arguments out of range give
 * empty text, -1 or L'\0'.
 */
#include "ui/dui_string.h"

#include <cstdarg>
#include <cwchar>
#include <cwctype>
#include <vector>

namespace {

// Names are mostly ASCII and compared often (every attribute of every control built).
wint_t Folded(wchar_t ch) {
    // ASCII letters are shifted by hand, with no call into the locale; every other character goes
    // through towlower, whose result depends on the C locale.
    if (ch < 0x80)
        return ch >= L'A' && ch <= L'Z' ? static_cast<wint_t>(ch + (L'a' - L'A'))
                                        : static_cast<wint_t>(ch);
    return std::towlower(static_cast<wint_t>(ch));
}

// A null pointer counts as the empty string. The result is -1, 0 or 1, taken from the first
// differing folded character: "Button" against "buttons" gives -1, because the terminator 0 is
// below 's'.
int FoldedCompare(LPCTSTR a, LPCTSTR b) {
    a = a ? a : L"";
    b = b ? b : L"";
    for (;; ++a, ++b) {
        wint_t x = Folded(*a);
        wint_t y = Folded(*b);
        if (x != y) return x < y ? -1 : 1;
        if (!x) return 0;
    }
}

// The program's formats are written for wide printf where %s and %c take wide text and %hs
// narrow text; the C library's wide printf takes narrow text for %s. Rewrite to %ls, %lc, %s.
std::wstring WideConventions(LPCTSTR format) {
    std::wstring out;
    // Each character is copied as it is passed. After a %, the loop copies flags and length
    // modifiers itself, and the conversion letter is copied on the next turn.
    for (const wchar_t* p = format; *p; ++p) {
        out += *p;
        if (*p != L'%') continue;
        // "%%" is copied whole, so its second % does not start a conversion.
        if (p[1] == L'%') {
            out += *++p;
            continue;
        }
        // Flags, width and precision.
        while (p[1] && std::wcschr(L"-+ #0123456789.*", p[1])) out += *++p;
        bool sized = false;
        // Trace of "%-8hs": the % and the -8 are copied, the h is dropped because s follows, sized
        // is set, and the next turn copies the s, giving "%-8s". "%s" has no modifier and becomes
        // "%ls"; "%ls" stays as it is.
        while (p[1] && std::wcschr(L"hlLqjzt", p[1])) {
            ++p;
            sized = true;
            // %hs and %hc are narrow: the C library's plain %s and %c.
            if (*p == L'h' && (p[1] == L's' || p[1] == L'c')) continue;
            out += *p;
        }
        // Only an unsized s or c gets the l; %d, %f and the other conversions pass unchanged.
        if (!sized && (p[1] == L's' || p[1] == L'c')) out += L'l';
    }
    return out;
}

std::wstring FormatV(LPCTSTR rawFormat, va_list args) {
    if (!rawFormat) return {};
    const std::wstring converted = WideConventions(rawFormat);
    const wchar_t* format = converted.c_str();
    // vswprintf reports only failure, not the needed size: grow until the text fits.
    std::vector<wchar_t> buffer(256);
    for (;;) {
        va_list copy;
        // Each attempt consumes a va_list, so it works on a fresh copy and args stays usable for
        // the next, larger try.
        va_copy(copy, args);
        int written = std::vswprintf(buffer.data(), buffer.size(), format, copy);
        va_end(copy);
        // On success, written counts the characters without the terminator.
        if (written >= 0) return std::wstring(buffer.data(), static_cast<size_t>(written));
        if (buffer.size() >= (1u << 20)) return {};
        buffer.resize(buffer.size() * 4);
    }
}

}  // namespace

CDuiString::CDuiString(LPCTSTR text, int length) {
    Assign(text, length);
}

wchar_t CDuiString::GetAt(int index) const {
    return index >= 0 && index < GetLength() ? text_[static_cast<size_t>(index)] : L'\0';
}

// Null clears the string and a negative length takes the text up to its terminator. Otherwise at
// most length characters are taken, fewer if a terminator comes first: Assign(L"abc", 10) gives
// "abc" and Assign(L"abc", 2) gives "ab".
void CDuiString::Assign(LPCTSTR text, int length) {
    if (!text) {
        text_.clear();
    } else if (length < 0) {
        text_ = text;
    } else {
        text_.assign(text, wcsnlen(text, static_cast<size_t>(length)));
    }
}

void CDuiString::Append(LPCTSTR text) {
    if (text) text_ += text;
}

void CDuiString::SetAt(int index, wchar_t ch) {
    if (index >= 0 && index < GetLength()) text_[static_cast<size_t>(index)] = ch;
}

int CDuiString::Format(LPCTSTR format, ...) {
    va_list args;
    va_start(args, format);
    text_ = FormatV(format, args);
    va_end(args);
    return GetLength();
}

int CDuiString::SmallFormat(LPCTSTR format, ...) {
    va_list args;
    va_start(args, format);
    text_ = FormatV(format, args);
    va_end(args);
    return GetLength();
}

int CDuiString::Compare(LPCTSTR text) const {
    // Ordinal comparison of code units, with null taken as the empty string; the sign is whatever
    // std::wstring::compare gives, not only -1 or 1.
    return text_.compare(text ? text : L"");
}

int CDuiString::CompareNoCase(LPCTSTR text) const {
    return FoldedCompare(text_.c_str(), text);
}

void CDuiString::MakeUpper() {
    for (auto& ch : text_) ch = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(ch)));
}

void CDuiString::MakeLower() {
    for (auto& ch : text_) ch = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(ch)));
}

CDuiString CDuiString::Left(int length) const {
    return Mid(0, length);
}

// A negative pos starts at 0, a pos at or past the end gives empty text, and a negative length
// runs to the end; substr clips a length that runs over.
CDuiString CDuiString::Mid(int pos, int length) const {
    if (pos < 0) pos = 0;
    if (pos >= GetLength()) return {};
    size_t count = length < 0 ? std::wstring::npos : static_cast<size_t>(length);
    return CDuiString(text_.substr(static_cast<size_t>(pos), count));
}

// For example, Right(2) of "hello" is Mid(3), which is "lo".
CDuiString CDuiString::Right(int length) const {
    if (length <= 0) return {};
    if (length >= GetLength()) return *this;
    return Mid(GetLength() - length);
}

// pos may equal the length: a character is then never found there, while an empty text is found at
// that position.
int CDuiString::Find(wchar_t ch, int pos) const {
    if (pos < 0 || pos > GetLength()) return -1;
    size_t at = text_.find(ch, static_cast<size_t>(pos));
    return at == std::wstring::npos ? -1 : static_cast<int>(at);
}

int CDuiString::Find(LPCTSTR text, int pos) const {
    if (!text || pos < 0 || pos > GetLength()) return -1;
    size_t at = text_.find(text, static_cast<size_t>(pos));
    return at == std::wstring::npos ? -1 : static_cast<int>(at);
}

int CDuiString::ReverseFind(wchar_t ch) const {
    size_t at = text_.rfind(ch);
    return at == std::wstring::npos ? -1 : static_cast<int>(at);
}

// The search resumes after the inserted text, so a replacement that contains the needle is not
// scanned again: replacing "a" with "aa" in "aaa" gives "aaaaaa" and returns 3. An empty or null
// needle changes nothing.
int CDuiString::Replace(LPCTSTR from, LPCTSTR to) {
    if (!from || !*from) return 0;
    std::wstring needle = from, replacement = to ? to : L"";
    int count = 0;
    for (size_t at = text_.find(needle); at != std::wstring::npos;
         at = text_.find(needle, at + replacement.size())) {
        text_.replace(at, needle.size(), replacement);
        ++count;
    }
    return count;
}

CDuiString& CDuiString::operator=(LPCTSTR text) {
    Assign(text);
    return *this;
}

CDuiString& CDuiString::operator=(const std::wstring& text) {
    text_ = text;
    return *this;
}

CDuiString& CDuiString::operator+=(const CDuiString& text) {
    text_ += text.text_;
    return *this;
}

CDuiString& CDuiString::operator+=(LPCTSTR text) {
    Append(text);
    return *this;
}

CDuiString& CDuiString::operator+=(wchar_t ch) {
    text_ += ch;
    return *this;
}

CDuiString operator+(const CDuiString& a, const CDuiString& b) {
    CDuiString result = a;
    result += b;
    return result;
}

CDuiString operator+(const CDuiString& a, LPCTSTR b) {
    CDuiString result = a;
    result += b;
    return result;
}

CDuiString operator+(LPCTSTR a, const CDuiString& b) {
    CDuiString result(a);
    result += b;
    return result;
}

// Null and empty names count as equal here.
bool NamesEqual(LPCTSTR a, LPCTSTR b) {
    return FoldedCompare(a, b) == 0;
}
