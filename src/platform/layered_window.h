// Layered windows: windows that show an image with per-pixel alpha over whatever lies below,
// for drop shadows. A layered window is made with WS_EX_LAYERED (add WS_EX_TRANSPARENT to let
// clicks through); it is frameless, translucent and shown without taking the activation.
#pragma once

#include "platform/win_types.h"

// Whether per-pixel alpha reaches the screen: always offscreen and on Wayland; on X11 only while
// a compositing manager runs.
bool IsLayeredWindowSupported();

// Moves the layered window to screenPos (unless null), sizes it to size and shows the image:
// size.cx x size.cy premultiplied ARGB values (alpha in the top byte), rows stored bottom-up.
// FALSE for a window that is not layered or a size outside 1..32767.
BOOL UpdateLayeredWindow(HWND hwnd, const POINT* screenPos, const SIZE* size, const DWORD* pixels);
