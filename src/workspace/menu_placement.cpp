/*
 * Computes the tray menu's top-left corner so the menu stays within the monitor's work area,
 * flipping it above or left of the cursor when it would spill over.
 */
#include "workspace/menu_placement.h"

namespace {
constexpr LONG kNudge = 6;
}  // namespace

POINT PlaceMenu(POINT cursor, SIZE menu, const RECT& workArea) {
    LONG w = menu.cx;
    LONG h = menu.cy;
    RECT place{cursor.x, cursor.y, cursor.x + w, cursor.y + h};
    if (place.bottom > workArea.bottom) {
        if (h < workArea.bottom - workArea.top) {
            place.bottom = cursor.y;
            place.top = cursor.y - h;
        } else {
            place.top = 0;
            place.bottom = h;
        }
    }
    if (place.right > workArea.right) {
        if (w < workArea.right - workArea.left) {
            place.right = workArea.right;
            place.left = workArea.right - w;
        } else {
            place.left = 0;
            place.right = w;
        }
    }
    // Example: cursor (100, 900), menu 200x150, work area 0..880 high and wide enough: bottom 1050
    // exceeds 880, so top becomes 750, and the result is (106, 744).
    return POINT{place.left + kNudge, place.top - kNudge};
}
