// CDuiString: the UI library's wide string.
#pragma once

#include <string>

#include "platform/win_strings.h"

// A value type wrapping one std::wstring; copying, moving and destruction are those of the string.
class CDuiString {
  public:
    CDuiString() = default;
    // A null pointer gives the empty string.
    CDuiString(LPCTSTR text) : text_(text ? text : L"") {}  // NOLINT: converts like a literal
    CDuiString(LPCTSTR text, int length);
    CDuiString(const std::wstring& text) : text_(text) {}  // NOLINT
    CDuiString(wchar_t ch) : text_(1, ch) {}               // NOLINT

    // A pointer into the stored string; any change to the string may invalidate it.
    LPCTSTR GetData() const { return text_.c_str(); }
    operator LPCTSTR() const { return text_.c_str(); }  // NOLINT: used where C text is wanted
    const std::wstring& str() const { return text_; }
    // The size is narrowed to int, the type every index and length in this class uses.
    int GetLength() const { return static_cast<int>(text_.size()); }
    bool IsEmpty() const { return text_.empty(); }
    void Empty() { text_.clear(); }
    wchar_t GetAt(int index) const;
    // Read-only; an out-of-range index gives L'\0', as GetAt does.
    wchar_t operator[](int index) const { return GetAt(index); }

    void Assign(LPCTSTR text, int length = -1);
    void Append(LPCTSTR text);
    void SetAt(int index, wchar_t ch);

    // printf-style formatting (wide: %s and %ls take wide text, %d numbers, %% a percent sign).
    int Format(LPCTSTR format, ...);
    // Formats exactly as Format does.
    int SmallFormat(LPCTSTR format, ...);

    int Compare(LPCTSTR text) const;
    // Case-insensitive, with the same folding as NamesEqual; returns -1, 0 or 1.
    int CompareNoCase(LPCTSTR text) const;
    void MakeUpper();
    void MakeLower();

    CDuiString Left(int length) const;
    CDuiString Mid(int pos, int length = -1) const;
    CDuiString Right(int length) const;
    int Find(wchar_t ch, int pos = 0) const;
    int Find(LPCTSTR text, int pos = 0) const;
    int ReverseFind(wchar_t ch) const;
    int Replace(LPCTSTR from, LPCTSTR to);

    CDuiString& operator=(LPCTSTR text);
    CDuiString& operator=(const std::wstring& text);
    CDuiString& operator+=(const CDuiString& text);
    CDuiString& operator+=(LPCTSTR text);
    CDuiString& operator+=(wchar_t ch);

    bool operator==(const CDuiString& other) const { return text_ == other.text_; }
    // Compares with a C string, a null pointer counting as empty; the CDuiString overload compares
    // the stored strings directly.
    bool operator==(LPCTSTR text) const { return Compare(text) == 0; }
    bool operator!=(const CDuiString& other) const { return !(*this == other); }
    bool operator!=(LPCTSTR text) const { return !(*this == text); }
    // Ordering is ordinal and case-sensitive, so containers keyed by CDuiString put "B" before
    // "a".
    bool operator<(const CDuiString& other) const { return text_ < other.text_; }
    bool operator<=(const CDuiString& other) const { return text_ <= other.text_; }
    bool operator>(const CDuiString& other) const { return text_ > other.text_; }
    bool operator>=(const CDuiString& other) const { return text_ >= other.text_; }

  private:
    std::wstring text_;
};

CDuiString operator+(const CDuiString& a, const CDuiString& b);
CDuiString operator+(const CDuiString& a, LPCTSTR b);
CDuiString operator+(LPCTSTR a, const CDuiString& b);

// Case-insensitive equality of control names.
bool NamesEqual(LPCTSTR a, LPCTSTR b);
