// The size column's text: bytes, KB, M or G in powers of 1024.
#pragma once

#include <cstdint>
#include <string>

// "1023B", "1KB", "117.74M", "4.66G". M and G are computed in single precision, which decides the
// last digit in some cases (5000000000 gives "4.66G").
std::wstring FormatSizeText(std::int64_t bytes);
