// The download's progress rule: the dialog shows whole percentages and changes only when the
// whole percentage changes, so a download updates it at most about a hundred times.
#pragma once

#include <cstdint>

// `received` of `length` bytes in whole percent: the ratio in single precision, times 100,
// truncated towards zero. 0 when the length is not positive.
int DownloadPercentage(std::int64_t received, std::int64_t length);

// The last percentage shown, kept for the whole process (it starts at 0 and is never reset, so a
// download shows nothing until it reaches 1 %). Returns true, and keeps `percent` as the last
// shown, when it differs from it: the caller then shows it. Safe from any thread.
bool TakeNewPercentage(int percent);
