/*
 * Regions are plain lists of non-empty rectangles, kept without merging, so rectangles may
 * overlap. A union concatenates the lists, and an intersection pairs every rectangle of one region
 * with every rectangle of the other. Kind reports the region kind from the rectangle count alone,
 * so the union of two equal rectangles is COMPLEXREGION. Regions are created with new and freed by
 * DeleteRgn.
 */
#include "platform/region.h"

#include <algorithm>
#include <cmath>

namespace {

bool IsEmpty(const RECT& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

int Kind(HRGN rgn) {
    if (rgn->rects.empty()) return NULLREGION;
    return rgn->rects.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

void AddRect(std::vector<RECT>& rects, const RECT& r) {
    if (!IsEmpty(r)) rects.push_back(r);
}

}  // namespace

// Reversed corners are swapped, so (10,10,0,0) equals (0,0,10,10); zero width or height gives an
// empty region.
HRGN CreateRectRgn(int left, int top, int right, int bottom) {
    auto* rgn = new HRGN__;
    AddRect(rgn->rects, RECT{std::min(left, right), std::min(top, bottom), std::max(left, right),
                             std::max(top, bottom)});
    return rgn;
}

HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int widthEllipse,
                        int heightEllipse) {
    auto* rgn = new HRGN__;
    int width = right - left, height = bottom - top;
    if (width <= 0 || height <= 0) return rgn;
    // Radii of the corner ellipses, never more than half the rectangle.
    double rx = std::clamp(widthEllipse, 0, width) / 2.0;
    double ry = std::clamp(heightEllipse, 0, height) / 2.0;
    // A corner radius under one pixel gives a plain rectangle.
    if (rx < 1 || ry < 1) {
        AddRect(rgn->rects, RECT{left, top, right, bottom});
        return rgn;
    }
    // One span per row; rows away from the corners are full width.
    for (int y = 0; y < height; ++y) {
        double cy = y + 0.5;
        double dy = 0;
        if (cy < ry)
            dy = ry - cy;
        else if (cy > height - ry)
            dy = cy - (height - ry);
        int inset = 0;
        if (dy > 0) {
            double dx = rx * std::sqrt(std::max(0.0, 1.0 - (dy * dy) / (ry * ry)));
            inset = static_cast<int>(std::lround(rx - dx));
        }
        AddRect(rgn->rects, RECT{left + inset, top + y, right - inset, top + y + 1});
    }
    return rgn;
}

// dst may be src1 or src2, since the result is built apart and moved in last; on RGN_ERROR, dst is
// left unchanged.
int CombineRgn(HRGN dst, HRGN src1, HRGN src2, int mode) {
    if (!dst || !src1) return RGN_ERROR;
    std::vector<RECT> result;
    if (mode == RGN_COPY) {
        result = src1->rects;
    } else if (mode == RGN_OR && src2) {
        result = src1->rects;
        result.insert(result.end(), src2->rects.begin(), src2->rects.end());
    } else if (mode == RGN_AND && src2) {
        for (const RECT& a : src1->rects) {
            for (const RECT& b : src2->rects) {
                AddRect(result, RECT{std::max(a.left, b.left), std::max(a.top, b.top),
                                     std::min(a.right, b.right), std::min(a.bottom, b.bottom)});
            }
        }
    } else {
        return RGN_ERROR;
    }
    dst->rects = std::move(result);
    return Kind(dst);
}

BOOL PtInRegion(HRGN rgn, int x, int y) {
    if (!rgn) return FALSE;
    for (const RECT& r : rgn->rects) {
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return TRUE;
    }
    return FALSE;
}

int GetRgnBox(HRGN rgn, RECT* box) {
    if (!rgn || !box) return RGN_ERROR;
    *box = RECT{};
    if (rgn->rects.empty()) return NULLREGION;
    *box = rgn->rects.front();
    for (const RECT& r : rgn->rects) {
        box->left = std::min(box->left, r.left);
        box->top = std::min(box->top, r.top);
        box->right = std::max(box->right, r.right);
        box->bottom = std::max(box->bottom, r.bottom);
    }
    return Kind(rgn);
}

BOOL DeleteRgn(HRGN rgn) {
    // Deleting null does nothing and returns FALSE.
    delete rgn;
    return rgn ? TRUE : FALSE;
}
