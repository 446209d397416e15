// Where the main menu opens when the tray icon is right-clicked.
#pragma once

#include "platform/win_types.h"

// The menu's top-left corner for a menu of `menu` size opened at `cursor` (screen coordinates)
// in the monitor's `workArea`. The menu hangs below and right of the cursor; it flips above or
// left of it when it would leave the work area (or goes to the screen's edge when it is larger
// than the work area), and then sits 6 pixels further right and 6 pixels further up.
POINT PlaceMenu(POINT cursor, SIZE menu, const RECT& workArea);
