#include "dialogs/shadow_render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

struct RegionDeleter {
    void operator()(HRGN rgn) const { DeleteRgn(rgn); }
};
using Region = std::unique_ptr<HRGN__, RegionDeleter>;

Region FullRect(int w, int h) {
    return Region(CreateRectRgn(0, 0, w, h));
}

unsigned Alpha(const ShadowBitmap& bmp, int x, int row) {
    return bmp.At(x, row) >> 24;
}

ShadowBitmap Render(HRGN outline, int w, int h, const ShadowLook& look) {
    ShadowBitmap bmp;
    EXPECT_TRUE(AllocateShadowBitmap(w, h, look.size, &bmp));
    RenderShadow(bmp, outline, w, h, look);
    return bmp;
}

// The look the message dialogs give their shadow.
ShadowLook DialogLook() {
    ShadowLook look;
    look.size = 4;
    look.offsetX = 0;
    look.offsetY = 0;
    look.color = 0x009D9D9E;
    return look;
}

TEST(ShadowPixelTest, ChannelsArePremultipliedAndRoundedDown) {
    EXPECT_EQ(ShadowPixel(0x00FF8000, 100), 0x64003264u);  // r 0, g 128, b 255
    EXPECT_EQ(ShadowPixel(0x009D9D9E, 100), 0x643D3D3Du);
    EXPECT_EQ(ShadowPixel(0x009D9D9E, 150), 0x965C5C5Cu);
    EXPECT_EQ(ShadowPixel(0x00FFFFFF, 255), 0xFFFFFFFFu);
    EXPECT_EQ(ShadowPixel(0x00FFFFFF, 0), 0u);
}

TEST(AllocateShadowBitmapTest, SizesAndRefusals) {
    ShadowBitmap bmp;
    ASSERT_TRUE(AllocateShadowBitmap(60, 40, 4, &bmp));
    EXPECT_EQ(bmp.width, 68);
    EXPECT_EQ(bmp.height, 48);
    EXPECT_EQ(bmp.pixels.size(), 68u * 48u);
    for (DWORD px : bmp.pixels) ASSERT_EQ(px, 0u);

    ASSERT_TRUE(AllocateShadowBitmap(11, 11, -5, &bmp));
    EXPECT_EQ(bmp.width, 1);
    EXPECT_EQ(bmp.height, 1);

    struct Case {
        int w, h, size;
    };
    for (Case c : {Case{10, 40, -5}, Case{40, 10, -5}, Case{0, 40, 4}, Case{40, -3, 4},
                   Case{40000, 40000, 0}, Case{2147483647, 1, 20}, Case{1, 2147483647, 20},
                   Case{-2147483647 - 1, 5, -20}}) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " size " << c.size);
        EXPECT_FALSE(AllocateShadowBitmap(c.w, c.h, c.size, &bmp));
        EXPECT_TRUE(bmp.pixels.empty());
    }
}

TEST(RenderShadowTest, DialogShadowIsAFadingRingAroundAClearHole) {
    const int w = 60, h = 40;
    Region rgn = FullRect(w, h);
    ShadowBitmap bmp = Render(rgn.get(), w, h, DialogLook());
    ASSERT_EQ(bmp.width, w + 8);
    ASSERT_EQ(bmp.height, h + 8);

    for (int row = 4; row < h + 4; ++row) {
        for (int x = 4; x < w + 4; ++x) ASSERT_EQ(bmp.At(x, row), 0u) << x << "," << row;
    }
    // From the dialog's edge outwards along the middle of each side.
    const unsigned ring[] = {100, 75, 50, 24};
    const int midX = bmp.width / 2, midY = bmp.height / 2;
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(Alpha(bmp, 3 - k, midY), ring[k]);      // left
        EXPECT_EQ(Alpha(bmp, w + 4 + k, midY), ring[k]);  // right
        EXPECT_EQ(Alpha(bmp, midX, 3 - k), ring[k]);      // top
        EXPECT_EQ(Alpha(bmp, midX, h + 4 + k), ring[k]);  // bottom
    }
    EXPECT_EQ(bmp.At(3, midY), ShadowPixel(0x009D9D9E, 100));
    // Curved corners: the outermost corner pixels are clear although the sides are not.
    for (auto [x, row] : {std::pair{0, 0}, {w + 7, 0}, {0, h + 7}, {w + 7, h + 7}, {1, 1}}) {
        EXPECT_EQ(bmp.At(x, row), 0u) << x << "," << row;
    }
    EXPECT_GT(Alpha(bmp, 2, 2), 0u);
    EXPECT_LT(Alpha(bmp, 2, 2), Alpha(bmp, 2, midY));
}

TEST(RenderShadowTest, RingProfilesForOtherLooks) {
    struct Case {
        const char* name;
        int size, sharpness, offsetX;
        std::vector<unsigned> leftOutwards;   // alphas from the window's left edge outwards
        std::vector<unsigned> rightOutwards;  // and from its right edge
    };
    const Case cases[] = {
        // No blur: a hard ring of full darkness.
        {"sharpness 0", 4, 0, 0, {150, 150, 150, 150}, {150, 150, 150, 150}},
        // Size beyond sharpness: a dark core, then the fade.
        {"size 6 sharpness 2",
         6,
         2,
         0,
         {150, 150, 150, 150, 100, 50},
         {150, 150, 150, 150, 100, 50}},
        // Moved right: a thin left edge, a dark core showing on the right.
        {"offset 2", 4, 5, 2, {50, 24}, {150, 125, 100, 75, 50, 24}},
    };
    const int w = 50, h = 30;
    Region rgn = FullRect(w, h);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShadowLook look = DialogLook();
        look.size = c.size;
        look.sharpness = c.sharpness;
        look.offsetX = c.offsetX;
        ShadowBitmap bmp = Render(rgn.get(), w, h, look);
        const int row = bmp.height / 2;
        // The window covers shadow columns [left, right).
        const int left = c.size - c.offsetX, right = left + w;
        ASSERT_EQ(left, static_cast<int>(c.leftOutwards.size()));
        for (std::size_t k = 0; k < c.leftOutwards.size(); ++k) {
            EXPECT_EQ(Alpha(bmp, left - 1 - static_cast<int>(k), row), c.leftOutwards[k]) << k;
        }
        ASSERT_EQ(bmp.width - right, static_cast<int>(c.rightOutwards.size()));
        for (std::size_t k = 0; k < c.rightOutwards.size(); ++k) {
            EXPECT_EQ(Alpha(bmp, right + static_cast<int>(k), row), c.rightOutwards[k]) << k;
        }
        EXPECT_EQ(bmp.At(left, row), 0u);
        EXPECT_EQ(bmp.At(right - 1, row), 0u);
    }
}

TEST(RenderShadowTest, DefaultLookFallsToTheLowerRight) {
    // Size 0, sharpness 5, offsets 5, 5: the image covers the window's own size, moved down
    // and right; only its lower and right bands show.
    const int w = 40, h = 30;
    Region rgn = FullRect(w, h);
    ShadowBitmap bmp = Render(rgn.get(), w, h, ShadowLook{});
    ASSERT_EQ(bmp.width, w);
    ASSERT_EQ(bmp.height, h);
    for (int row = 0; row < h - 5; ++row) {
        for (int x = 0; x < w - 5; ++x) ASSERT_EQ(bmp.At(x, row), 0u) << x << "," << row;
    }
    const unsigned band[] = {125, 100, 75, 50, 24};
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(Alpha(bmp, w - 5 + k, h / 2), band[k]);
        EXPECT_EQ(Alpha(bmp, w / 2, h - 5 + k), band[k]);
    }
    EXPECT_EQ(bmp.At(w - 1, h - 1), 0u);
}

TEST(RenderShadowTest, FollowsTheOutlineIntoRoundedCorners) {
    const int w = 60, h = 40;
    Region round(CreateRoundRectRgn(0, 0, w, h, 12, 12));
    ShadowBitmap rounded = Render(round.get(), w, h, DialogLook());
    Region rect = FullRect(w, h);
    ShadowBitmap square = Render(rect.get(), w, h, DialogLook());
    // The window's own corner pixel lies outside its rounded outline: the shadow shows there.
    EXPECT_EQ(square.At(4, 4), 0u);
    EXPECT_GT(Alpha(rounded, 4, 4), 0u);
    // Inside the outline it is clear all the same.
    EXPECT_EQ(rounded.At(4 + 10, 4 + 10), 0u);
    EXPECT_EQ(rounded.At(4 + w / 2, 4), 0u);
}

TEST(RenderShadowTest, NoOutlineCastsNothing) {
    const int w = 30, h = 20;
    Region emptyRgn(CreateRectRgn(0, 0, 0, 0));
    for (HRGN outline : {static_cast<HRGN>(nullptr), emptyRgn.get()}) {
        for (ShadowLook look : {DialogLook(), ShadowLook{}}) {
            ShadowBitmap bmp = Render(outline, w, h, look);
            for (DWORD px : bmp.pixels) ASSERT_EQ(px, 0u);
        }
    }
}

TEST(RenderShadowTest, BitmapOfAnotherSizeIsLeftAlone) {
    Region rgn = FullRect(20, 20);
    ShadowBitmap bmp;
    ASSERT_TRUE(AllocateShadowBitmap(20, 20, 4, &bmp));
    ShadowLook look = DialogLook();
    look.size = 3;
    RenderShadow(bmp, rgn.get(), 20, 20, look);
    for (DWORD px : bmp.pixels) ASSERT_EQ(px, 0u);
}

// Checks what holds for every look: no pixel is darker than the darkness or has a colour channel
// above its alpha, and everything the window covers is clear. Returns the darkest alpha seen.
unsigned CheckClearUnderWindow(const ShadowBitmap& bmp, int w, int h, const ShadowLook& look) {
    unsigned darkest = 0;
    for (int row = 0; row < bmp.height; ++row) {
        for (int x = 0; x < bmp.width; ++x) {
            const DWORD px = bmp.At(x, row);
            const DWORD a = px >> 24;
            darkest = std::max(darkest, a);
            EXPECT_LE(a, static_cast<DWORD>(look.darkness));
            EXPECT_LE((px >> 16) & 0xFF, a);
            EXPECT_LE((px >> 8) & 0xFF, a);
            EXPECT_LE(px & 0xFF, a);
            // The window pixel that lies over this shadow pixel.
            const int wx = x - look.size + look.offsetX, wy = row - look.size + look.offsetY;
            if (wx >= 0 && wx < w && wy >= 0 && wy < h && px != 0) {
                ADD_FAILURE() << "shadow under the window at " << x << "," << row;
                return darkest;
            }
        }
    }
    return darkest;
}

// Every combination of size, sharpness and offsets on windows down to a single pixel; run
// under the sanitizers this also shows that nothing is written outside the bitmap.
TEST(RenderShadowTest, AnyLookOnAnyWindowStaysInsideAndKeepsTheWindowClear) {
    const int sizes[] = {-20, -6, -1, 0, 1, 4, 6, 20};
    const int sharpnesses[] = {0, 3, 5, 7, 30};
    const int offsets[] = {-20, 0, 7, 20};
    const int sides[] = {1, 2, 9, 11, 40};
    for (int w : sides) {
        for (int h : sides) {
            Region rgn = FullRect(w, h);
            for (int size : sizes) {
                ShadowBitmap probe;
                if (!AllocateShadowBitmap(w, h, size, &probe)) {
                    ASSERT_LT(std::min(w, h) + 2 * size, 1);
                    continue;
                }
                for (int sharpness : sharpnesses) {
                    for (int ox : offsets) {
                        for (int oy : offsets) {
                            SCOPED_TRACE(testing::Message()
                                         << w << "x" << h << " size " << size << " sharpness "
                                         << sharpness << " offset " << ox << "," << oy);
                            ShadowLook look{size, sharpness, 200, ox, oy, 0x00FF8040};
                            ShadowBitmap bmp = Render(rgn.get(), w, h, look);
                            CheckClearUnderWindow(bmp, w, h, look);
                            if (HasFailure()) return;
                        }
                    }
                }
            }
        }
    }
}

TEST(RenderShadowTest, WidestBlurFitsAnyWindow) {
    // Sharpness is a byte: a kernel 511 pixels across must stay inside even a one-pixel shadow.
    for (int side : {1, 3, 600}) {
        for (int size : {-1, 0, 20}) {
            SCOPED_TRACE(testing::Message() << side << " size " << size);
            Region rgn = FullRect(side, side);
            ShadowBitmap bmp;
            if (!AllocateShadowBitmap(side, side, size, &bmp)) continue;
            ShadowLook look{size, 255, 255, 3, -3, 0x00FFFFFF};
            RenderShadow(bmp, rgn.get(), side, side, look);
            const unsigned darkest = CheckClearUnderWindow(bmp, side, side, look);
            if (side == 600) {
                EXPECT_GT(darkest, 0u);  // faint this far from the dark core, but there
            }
        }
    }
}

}  // namespace
