// The BMP layout, byte for byte.
#include "convert/bmp_encoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/conversion_task.h"
#include "convert_test_support.h"

namespace ct = convert_test;

namespace {

// Reads four little-endian bytes; the top byte is widened first so shifting it by 24 cannot
// overflow int. For example, bytes 36 04 00 00 (hex) give 1078.
std::uint32_t U32(const ct::Bytes& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
// Little-endian 16-bit read, as used by the BMP planes and bit-count fields.
std::uint16_t U16(const ct::Bytes& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

// Checks the headers and that the rows are the decoder's RGBA rows, bottom-up, as B G R A.
void ExpectBitmapOf(const ct::Bytes& bmp, const ct::DecodedImage& rgba) {
    // Four bytes per pixel keeps every row a multiple of four, so no row padding is expected.
    const std::uint32_t imageBytes = static_cast<std::uint32_t>(rgba.width * 4 * rgba.height);
    // 1078 is the 14-byte file header plus the 40-byte info header plus 256 palette entries of 4
    // bytes (14 + 40 + 1024).
    ASSERT_EQ(bmp.size(), 1078u + imageBytes);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(U32(bmp, 2), 1078u + imageBytes);
    EXPECT_EQ(U32(bmp, 6), 0u);
    EXPECT_EQ(U32(bmp, 10), 1078u);
    EXPECT_EQ(U32(bmp, 14), 40u);
    EXPECT_EQ(U32(bmp, 18), static_cast<std::uint32_t>(rgba.width));
    EXPECT_EQ(U32(bmp, 22), static_cast<std::uint32_t>(rgba.height));
    EXPECT_EQ(U16(bmp, 26), 1);
    EXPECT_EQ(U16(bmp, 28), 32);
    EXPECT_EQ(U32(bmp, 30), 0u);
    EXPECT_EQ(U32(bmp, 34), imageBytes);
    // Offsets 38, 42, 46 and 50 are the four 32-bit fields after the image size, all expected to
    // be zero.
    for (std::size_t at = 38; at < 54; at += 4) EXPECT_EQ(U32(bmp, at), 0u) << at;
    for (std::uint32_t i = 0; i < 256; ++i) {
        // Palette entry i is a gray with i in each of its three low bytes and zero on top; for
        // example, i = 2 gives 0x020202.
        ASSERT_EQ(U32(bmp, 54 + 4 * i), i | i << 8 | i << 16) << i;
    }
    std::size_t mismatches = 0;
    for (int y = 0; y < rgba.height; ++y) {
        // Bottom-up order: source row y lands at stored row height-1-y, so with height 2, row 0
        // starts at 1078 + width*4.
        const std::size_t row =
            1078 + static_cast<std::size_t>(rgba.height - 1 - y) * rgba.width * 4;
        for (int x = 0; x < rgba.width; ++x) {
            const std::uint8_t* s =
                &rgba.pixels[(static_cast<std::size_t>(y) * rgba.width + x) * 4];
            const std::uint8_t* d = &bmp[row + 4 * x];
            // Red and blue are swapped between RGBA and the stored order; mismatches are counted
            // so that one bad image gives one failure, not one per pixel.
            mismatches += d[0] != s[2] || d[1] != s[1] || d[2] != s[0] || d[3] != s[3];
        }
    }
    EXPECT_EQ(mismatches, 0u);
}

}  // namespace

// The encoder asks for the same 8-bit interleaved RGBA whatever the alpha flag or bit depth it is
// given.
TEST(BmpEncoderTest, AlwaysAsksForEightBitRgba) {
    BmpEncoder encoder;
    EXPECT_EQ(encoder.ColorspaceFor(false), heif_colorspace_RGB);
    EXPECT_EQ(encoder.ChromaFor(false, 8), heif_chroma_interleaved_RGBA);
    EXPECT_EQ(encoder.ChromaFor(true, 10), heif_chroma_interleaved_RGBA);
}

TEST(BmpEncoderTest, ThreeByTwoImageHasTheExactLayout) {
    ct::ScratchFolder folder;
    ct::HeifFixture fixture;
    fixture.width = 3;
    fixture.height = 2;
    ct::WriteHeif(folder.Path("in.heic"), fixture);
    const auto outcome = ct::RunJob(folder.Path("in.heic"), folder.Path("out.bmp"), "bmp");
    ASSERT_EQ(outcome.notifications.at(1).status, STATUS_SUCCEEDED) << outcome.errors;
    const auto bmp = ct::ReadBytes(folder.Path("out.bmp"));
    // 3 x 2 pixels x 4 bytes = 24 pixel bytes, so 1078 + 24 = 1102.
    EXPECT_EQ(bmp.size(), 1102u);
    // The reference pixels come from libheif decoding the same input as 8-bit RGBA.
    const auto rgba = ct::DecodeWithLibheif(folder.Path("in.heic"), true, false);
    ASSERT_EQ(rgba.width, 3);
    ASSERT_EQ(rgba.height, 2);
    ExpectBitmapOf(bmp, rgba);
}

// Odd widths (a decoder stride wider than the row), alpha, no alpha (the decoder's opaque
// alpha) and a 10-bit source (reduced to 8 bits by the decoder).
TEST(BmpEncoderTest, RowsAreExactlyFourBytesPerPixel) {
    // Each corpus file runs in its own scratch folder, and SCOPED_TRACE names the file in any
    // failure.
    for (const std::string file :
         {"alpha/rgba8_29x100_grid.heif", "transform/rainbow_451x461_clap.heic",
          "bitdepth/rgb10_29x100_grid1x1.heif", "mono/mono8_alpha_128x128.heif"}) {
        SCOPED_TRACE(file);
        ct::ScratchFolder folder;
        const auto outcome = ct::RunJob(ct::CorpusPath(file), folder.Path("out.bmp"), "bmp");
        ASSERT_EQ(outcome.notifications.at(1).status, STATUS_SUCCEEDED) << outcome.errors;
        const auto bmp = ct::ReadBytes(folder.Path("out.bmp"));
        ExpectBitmapOf(bmp, ct::DecodeWithLibheif(ct::CorpusPath(file), true, false));
    }
}
