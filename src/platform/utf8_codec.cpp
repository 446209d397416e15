/*
 * Converts between UTF-8 bytes and wide strings that hold one code point per wchar_t. DecodeUtf8
 * walks the bytes with DecodeSequence and escapes each byte that starts no well-formed sequence as
 * U+DC00 plus the byte. EncodeUtf8 writes code points with AppendScalar and, in file-name mode,
 * turns those escapes back into bytes. Well-formed UTF-8 never decodes to a surrogate, so the
 * escapes cannot collide with real text.
 */
#include "platform/utf8_codec.h"

#include <cstdint>

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kEscapeBase = 0xDC00;  // U+DC80..U+DCFF carry the bytes 0x80..0xFF

bool IsSurrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDFFF;
}

// For example, U+00E9 becomes C3 A9, and U+20AC becomes E2 82 AC.
void AppendScalar(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Length of the well-formed sequence starting at bytes[i] and its value; 0 when it is not one.
std::size_t DecodeSequence(std::string_view bytes, std::size_t i, char32_t& value) {
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(bytes[k]); };
    const std::uint8_t lead = byte(i);
    std::size_t length;
    char32_t minimum;
    if (lead < 0x80) {
        value = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the input, such as a final E2 82, is not one.
    if (bytes.size() - i < length) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        value = (value << 6) | (byte(i + k) & 0x3F);
    }
    // minimum rejects overlong forms: E0 80 80 builds 0, which is below 0x800.
    if (value < minimum || value > 0x10FFFF || IsSurrogate(value)) return 0;
    return length;
}

}  // namespace

std::string EncodeUtf8(std::wstring_view text, Utf8Mode mode) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t w : text) {
        const auto c = static_cast<char32_t>(static_cast<std::uint32_t>(w));
        if (c == 0) break;
        // Only U+DC80..U+DCFF are escapes. U+DC41, U+D800, or U+DC80 in strict mode, each become
        // U+FFFD (EF BF BD).
        if (mode == Utf8Mode::kFileName && c >= kEscapeBase + 0x80 && c <= kEscapeBase + 0xFF) {
            out += static_cast<char>(c - kEscapeBase);
        } else if (IsSurrogate(c) || c > 0x10FFFF) {
            AppendScalar(out, kReplacement);
        } else {
            AppendScalar(out, c);
        }
    }
    return out;
}

std::wstring DecodeUtf8(std::string_view bytes) {
    std::wstring out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size() && bytes[i] != '\0') {
        char32_t value = 0;
        const std::size_t length = DecodeSequence(bytes, i, value);
        if (length == 0) {
            // Byte FF, for example, becomes U+DCFF, which file-name encoding turns back into FF.
            out += static_cast<wchar_t>(kEscapeBase + static_cast<std::uint8_t>(bytes[i]));
            ++i;
        } else {
            out += static_cast<wchar_t>(value);
            i += length;
        }
    }
    return out;
}
