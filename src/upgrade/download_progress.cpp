/*
 * Turns bytes into whole percent and suppresses repeats, process-wide.
 */
#include "upgrade/download_progress.h"

#include <atomic>

namespace {

std::atomic<int> lastShownPercentage{0};

}  // namespace

int DownloadPercentage(std::int64_t received, std::int64_t length) {
    if (length <= 0) return 0;
    const float ratio = static_cast<float>(received) / static_cast<float>(length);
    // E.g. 512 of 2048 bytes: 0.25 × 100 gives 25.
    return static_cast<int>(ratio * 100.0f);
}

bool TakeNewPercentage(int percent) {
    return lastShownPercentage.exchange(percent) != percent;
}
