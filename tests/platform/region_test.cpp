/*
 * Tests the region functions. Rectangles are half-open, so their right and bottom edges lie
 * outside. Rounded rectangles lose only corner pixels yet keep the full bounding box. CombineRgn
 * writes into an existing region and returns the kind of region it produced.
 */
#include "platform/region.h"

#include <gtest/gtest.h>

namespace {

TEST(RegionTest, RectangleHoldsExactlyItsPixels) {
    HRGN rgn = CreateRectRgn(0, 0, 10, 5);
    EXPECT_TRUE(PtInRegion(rgn, 0, 0));
    EXPECT_TRUE(PtInRegion(rgn, 9, 4));
    // x 10 is the right edge of a 0 to 10 rectangle and lies outside.
    EXPECT_FALSE(PtInRegion(rgn, 10, 4));
    EXPECT_FALSE(PtInRegion(rgn, 9, 5));
    EXPECT_FALSE(PtInRegion(rgn, -1, 0));
    DeleteRgn(rgn);
}

TEST(RegionTest, RoundedCornersCutTheCornerPixelsOnly) {
    HRGN rgn = CreateRoundRectRgn(0, 0, 100, 60, 12, 12);
    EXPECT_FALSE(PtInRegion(rgn, 0, 0));
    EXPECT_FALSE(PtInRegion(rgn, 99, 59));
    EXPECT_TRUE(PtInRegion(rgn, 50, 0));  // middle of the top edge
    EXPECT_TRUE(PtInRegion(rgn, 0, 30));  // middle of the left edge
    // 6,6 is the centre of the 12 by 12 corner ellipse, so it stays inside.
    EXPECT_TRUE(PtInRegion(rgn, 6, 6));   // inside the corner's arc
    RECT box;
    EXPECT_EQ(GetRgnBox(rgn, &box), COMPLEXREGION);
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.top, 0);
    EXPECT_EQ(box.right, 100);
    EXPECT_EQ(box.bottom, 60);
    DeleteRgn(rgn);
}

TEST(RegionTest, CombineCopiesUnitesAndIntersects) {
    HRGN a = CreateRectRgn(0, 0, 10, 10);
    HRGN b = CreateRectRgn(5, 5, 20, 20);
    // An empty rectangle serves as the target that CombineRgn overwrites.
    HRGN out = CreateRectRgn(0, 0, 0, 0);
    RECT box;
    EXPECT_EQ(GetRgnBox(out, &box), NULLREGION);
    CombineRgn(out, a, b, RGN_OR);
    EXPECT_TRUE(PtInRegion(out, 1, 1));
    EXPECT_TRUE(PtInRegion(out, 19, 19));
    // 19,1 is within the union's bounding box but in neither rectangle.
    EXPECT_FALSE(PtInRegion(out, 19, 1));
    EXPECT_EQ(CombineRgn(out, a, b, RGN_AND), SIMPLEREGION);
    EXPECT_TRUE(PtInRegion(out, 7, 7));
    EXPECT_FALSE(PtInRegion(out, 1, 1));
    EXPECT_EQ(CombineRgn(out, a, nullptr, RGN_COPY), SIMPLEREGION);
    EXPECT_TRUE(PtInRegion(out, 1, 1));
    DeleteRgn(a);
    DeleteRgn(b);
    DeleteRgn(out);
}

}  // namespace
