/*
 * Each conversion calls the UTF-8 codec: paths in its file-name mode, text for other programs in
 * strict mode.
 */
#include "common/text_convert.h"

#include "platform/utf8_codec.h"

std::string WideToAnsi(std::wstring_view text) {
    return EncodeUtf8(text, Utf8Mode::kFileName);
}

std::string WideToUtf8(std::wstring_view text) {
    return EncodeUtf8(text, Utf8Mode::kStrict);
}

std::wstring AnsiToWide(std::string_view text) {
    return DecodeUtf8(text);
}
