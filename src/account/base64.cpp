/*
 * Encodes bytes as standard-alphabet Base64 and decodes it back, with ValueOf turning characters
 * into 6-bit values. Encoding packs three bytes into a 24-bit group and emits four 6-bit indexes;
 * decoding shifts in 6 bits per character and flushes three bytes after every fourth.
 */
#include "account/base64.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The value of an alphabet character, -1 for any other.
int ValueOf(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

std::string Base64Encode(const unsigned char* bytes, std::size_t length) {
    std::string text;
    // Rounded up to whole groups of four: 5 bytes give (7 / 3) * 4 = 8 characters.
    text.reserve((length + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= length; i += 3) {
        const unsigned group = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        text += kAlphabet[(group >> 18) & 63];
        text += kAlphabet[(group >> 12) & 63];
        text += kAlphabet[(group >> 6) & 63];
        text += kAlphabet[group & 63];
    }
    // One byte left, say 0x4D: the group is 0x4D0000, giving indexes 19 and 16, that is "TQ==".
    if (length - i == 1) {
        const unsigned group = bytes[i] << 16;
        text += kAlphabet[(group >> 18) & 63];
        text += kAlphabet[(group >> 12) & 63];
        text += "==";
    } else if (length - i == 2) {
        const unsigned group = (bytes[i] << 16) | (bytes[i + 1] << 8);
        text += kAlphabet[(group >> 18) & 63];
        text += kAlphabet[(group >> 12) & 63];
        text += kAlphabet[(group >> 6) & 63];
        text += '=';
    }
    return text;
}

std::string Base64Decode(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3 + 2);
    unsigned group = 0;
    int count = 0;
    for (const char c : text) {
        const int value = ValueOf(c);
        // Decoding stops at the first character outside the alphabet; nothing after it is read.
        if (value < 0) break;  // "=" included
        group = (group << 6) | static_cast<unsigned>(value);
        if (++count == 4) {
            bytes += static_cast<char>((group >> 16) & 0xFF);
            bytes += static_cast<char>((group >> 8) & 0xFF);
            bytes += static_cast<char>(group & 0xFF);
            group = 0;
            count = 0;
        }
    }
    // Two characters carry 12 bits, of which the top 8 are one byte: "TQ" gives (19 << 6 | 16) >>
    // 4 = 0x4D. Three characters carry 18 bits, giving two bytes; a single one gives none.
    if (count == 2) {
        bytes += static_cast<char>((group >> 4) & 0xFF);
    } else if (count == 3) {
        bytes += static_cast<char>((group >> 10) & 0xFF);
        bytes += static_cast<char>((group >> 2) & 0xFF);
    }
    return bytes;
}
