// Base64 (RFC 4648, standard alphabet, "=" padding) as the stored credentials use it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Four characters for every three bytes; a last group of one or two bytes ends in "==" or "=".
std::string Base64Encode(const unsigned char* bytes, std::size_t length);

// Reads up to the first "=" or the first character outside the alphabet and ignores the rest
// (a line break after the text, say). Four characters give three bytes; a last group of two or
// three characters gives one or two bytes; a lone last character gives nothing.
std::string Base64Decode(std::string_view text);
