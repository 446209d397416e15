// The "?timestamp=" suffix that keeps web requests from being answered out of a cache.
#pragma once

#include <cstdint>
#include <string>

// "?timestamp=" and the current time in milliseconds since 1970, kept to its low 32 bits.
std::string TimestampSuffix();
// The same for a given time, in milliseconds since 1970.
std::string TimestampSuffixAt(std::int64_t millisecondsSinceEpoch);
