/*
 * Shrinks a wanted window size to a screen area, one axis at a time.
 */
#include "ui/window_fit.h"

#include <algorithm>

namespace {

LONG Fit(LONG wanted, LONG minimum, LONG area) {
    if (area <= 0) return wanted;  // no screen to go by
    // Wanted 1200, minimum 900, area 800 gives 900; minimum 0 gives 800.
    return std::max(std::min(wanted, area), std::min(minimum, wanted));
}

}  // namespace

SIZE FitWindowSize(SIZE wanted, SIZE minimum, SIZE area) {
    return SIZE{Fit(wanted.cx, minimum.cx, area.cx), Fit(wanted.cy, minimum.cy, area.cy)};
}
