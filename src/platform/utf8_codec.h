// UTF-8 <-> wide (UTF-32 wchar_t) conversion, the one narrow encoding of this platform.
//
// File names on Linux are byte strings that need not be valid UTF-8. So that such a name survives
// a trip through the wide UI text and back, decoding maps every byte that is not part of a valid
// sequence to the lone surrogate U+DC80..U+DCFF, and the file-name encoding maps those back to the
// original byte. Text meant for other programs (a web service) uses the strict encoding instead,
// which never emits anything but valid UTF-8.
#pragma once

#include <string>
#include <string_view>

enum class Utf8Mode {
    kFileName,  // lone surrogates U+DC80..U+DCFF become their raw byte again
    kStrict,    // anything that is not a Unicode scalar value becomes U+FFFD
};

// Both stop at the first NUL, like the C strings they stand in for.
std::string EncodeUtf8(std::wstring_view text, Utf8Mode mode);
std::wstring DecodeUtf8(std::string_view bytes);
