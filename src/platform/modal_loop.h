// Modal windows.
#pragma once

#include "platform/win_types.h"

// Shows the window modally to its owner (input to the owner is blocked; a window without owner
// blocks nothing) and runs a nested event loop until the window is destroyed or the application
// quits. Called off the UI thread, the caller blocks for as long.
void RunModalLoop(HWND hwnd);
