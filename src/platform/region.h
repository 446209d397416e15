// Regions: sets of pixels made of rectangles, for window outlines (rounded dialog corners) and the
// point-in-region test the drop shadow scans them with. Coordinates are window-relative.
#pragma once

#include <vector>

#include "platform/win_types.h"

struct HRGN__ {
    // Disjoint-or-overlapping rectangles; a point is inside when any of them holds it.
    std::vector<RECT> rects;
};
using HRGN = HRGN__*;

constexpr int RGN_AND = 1;
constexpr int RGN_OR = 2;
constexpr int RGN_COPY = 5;

constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
constexpr int COMPLEXREGION = 3;
constexpr int RGN_ERROR = 0;

HRGN CreateRectRgn(int left, int top, int right, int bottom);
// A rectangle whose corners are quarter ellipses of widthEllipse x heightEllipse.
HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int widthEllipse,
                        int heightEllipse);
// dst = src1 op src2 (RGN_OR, RGN_AND) or a copy of src1 (RGN_COPY). Returns the region kind.
int CombineRgn(HRGN dst, HRGN src1, HRGN src2, int mode);
BOOL PtInRegion(HRGN rgn, int x, int y);
// The smallest rectangle holding the region; returns the region kind.
int GetRgnBox(HRGN rgn, RECT* box);
BOOL DeleteRgn(HRGN rgn);
