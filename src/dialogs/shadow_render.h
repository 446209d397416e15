// The drop shadow's image, computed from a window's outline without any window: the shadow
// window only shows what RenderShadow draws into a plain pixel buffer.
#pragma once

#include <vector>

#include "platform/region.h"
#include "platform/win_types.h"

// How a shadow looks. Size and offsets are in pixels and may be negative.
struct ShadowLook {
    int size = 0;        // how far the shadow reaches beyond the window on every side
    int sharpness = 5;   // width of the blurred edge
    int darkness = 150;  // alpha of the fully dark part, 0..255
    int offsetX = 5;     // shift of the shadow against the window
    int offsetY = 5;
    COLORREF color = 0;  // 0x00BBGGRR
};

// A 32-bit premultiplied ARGB image (alpha in the top byte), rows stored bottom-up as the
// layered window takes them.
struct ShadowBitmap {
    int width = 0;
    int height = 0;
    std::vector<DWORD> pixels;

    // The pixel at column x of row `row`, rows counted from the top.
    DWORD At(int x, int row) const {
        return pixels[static_cast<std::size_t>(height - 1 - row) * width + x];
    }
};

// The premultiplied pixel of the colour at the given alpha.
DWORD ShadowPixel(COLORREF color, unsigned alpha);

// Sizes and clears the bitmap for a window of windowWidth x windowHeight: the shadow reaches
// `size` pixels beyond it on every side. False, leaving the bitmap empty, when the shadow has no
// pixels (a window smaller than twice a negative size), its byte count does not fit 32 bits or
// the memory for it cannot be had.
bool AllocateShadowBitmap(int windowWidth, int windowHeight, int size, ShadowBitmap* bitmap);

// Draws the shadow of a window of windowWidth x windowHeight whose outline is `outline`
// (window-relative; null or empty draws nothing) into a bitmap that AllocateShadowBitmap made
// for the same window and size. A bitmap of any other size is left alone.
void RenderShadow(ShadowBitmap& bitmap, HRGN outline, int windowWidth, int windowHeight,
                  const ShadowLook& look);
