// How large a window may open on a screen.
#pragma once

#include "platform/win_types.h"

// The wanted size shrunk to the area (a screen's work area), but never below the minimum (the
// layout's "mininfo"; 0 where it gives none).
SIZE FitWindowSize(SIZE wanted, SIZE minimum, SIZE area);
