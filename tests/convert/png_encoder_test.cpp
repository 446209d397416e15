// What the PNG writer makes of 8-bit, deeper, alpha, mono and ICC-carrying sources.
#include "convert/png_encoder.h"

#include <gtest/gtest.h>
#include <libheif/heif.h>
#include <png.h>

#include <string>
#include <vector>

#include "convert/conversion_task.h"
#include "convert_test_support.h"

namespace ct = convert_test;

namespace {

// Returns the primary image's raw ICC bytes exactly as libheif reports them, so the test has a
// reference that bypasses the encoder; it yields an empty vector when the file can't be read, has
// no primary image or reports a zero-size profile, and the context is freed on every path while
// the handle is released only when one was obtained.
ct::Bytes RawProfile(const std::string& path) {
    heif_context* context = heif_context_alloc();
    heif_image_handle* handle = nullptr;
    ct::Bytes icc;
    if (heif_context_read_from_file(context, path.c_str(), nullptr).code == heif_error_Ok &&
        heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok) {
        icc.resize(heif_image_handle_get_raw_color_profile_size(handle));
        // Skipped on size zero, where there is nothing to copy and data() of an empty vector need
        // not point at usable memory.
        if (!icc.empty()) heif_image_handle_get_raw_color_profile(handle, icc.data());
        heif_image_handle_release(handle);
    }
    heif_context_free(context);
    return icc;
}

}  // namespace

// Depth 8 selects the 8-bit interleaved layouts, while depths 10 and 12 both select big-endian
// layouts with two bytes per sample; alpha adds the fourth channel in either case.
TEST(PngEncoderTest, ChromaFollowsAlphaAndDepth) {
    PngEncoder encoder;
    EXPECT_EQ(encoder.ColorspaceFor(false), heif_colorspace_RGB);
    EXPECT_EQ(encoder.ChromaFor(false, 8), heif_chroma_interleaved_RGB);
    EXPECT_EQ(encoder.ChromaFor(true, 8), heif_chroma_interleaved_RGBA);
    EXPECT_EQ(encoder.ChromaFor(false, 10), heif_chroma_interleaved_RRGGBB_BE);
    EXPECT_EQ(encoder.ChromaFor(true, 12), heif_chroma_interleaved_RRGGBBAA_BE);
}

// Layout per source kind, and the pixels exactly as the decoder renders them; deeper samples
// moved to the top of 16 bits.
TEST(PngEncoderTest, LayoutAndSamplesPerSourceKind) {
    // bitDepth and colorType are what the written PNG must declare; sourceBits is the depth of the
    // decoded samples, which sets how far they are shifted to fill 16 bits.
    struct Case {
        std::string file;
        int bitDepth;
        int colorType;
        int sourceBits;
    };
    const std::vector<Case> cases = {
        {"camera/nikon_300x200_nclx.heic", 8, PNG_COLOR_TYPE_RGB, 8},
        {"alpha/rgba8_29x100_grid.heif", 8, PNG_COLOR_TYPE_RGB_ALPHA, 8},
        {"mono/mono8_128x128.heif", 8, PNG_COLOR_TYPE_RGB, 8},
        {"mono/mono8_alpha_128x128.heif", 8, PNG_COLOR_TYPE_RGB_ALPHA, 8},
        {"bitdepth/rgb10_29x100_grid1x1.heif", 16, PNG_COLOR_TYPE_RGB, 10},
        {"bitdepth/rgba10_128x128.heif", 16, PNG_COLOR_TYPE_RGB_ALPHA, 10},
        {"bitdepth/rgb12_128x128.heif", 16, PNG_COLOR_TYPE_RGB, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ct::ScratchFolder folder;
        const auto outcome = ct::RunJob(ct::CorpusPath(c.file), folder.Path("out.png"), "png");
        ASSERT_EQ(outcome.notifications.at(1).status, STATUS_SUCCEEDED) << outcome.errors;
        const auto png = ct::ReadPng(folder.Path("out.png"));
        EXPECT_EQ(png.bitDepth, c.bitDepth);
        EXPECT_EQ(png.colorType, c.colorType);

        const bool alpha = c.colorType == PNG_COLOR_TYPE_RGB_ALPHA;
        // The reference decode asks libheif for the same channel count and sample width the PNG
        // should have, so the 8-bit cases can be compared byte for byte.
        const auto decoded = ct::DecodeWithLibheif(ct::CorpusPath(c.file), alpha, c.bitDepth == 16);
        ASSERT_EQ(png.pixels.size(), decoded.pixels.size());
        if (c.bitDepth == 8) {
            EXPECT_TRUE(png.pixels == decoded.pixels);
            continue;
        }
        std::size_t mismatches = 0;
        unsigned maxSource = 0;
        // Walks the big-endian two-byte samples pair by pair; the bound i + 1 keeps a trailing odd
        // byte from being read.
        for (std::size_t i = 0; i + 1 < decoded.pixels.size(); i += 2) {
            const unsigned v = decoded.pixels[i] << 8 | decoded.pixels[i + 1];
            maxSource = std::max(maxSource, v);
            // The OR term v >> sourceBits is zero whenever v fits in sourceBits, which the check
            // after the loop confirms, so this is a plain shift: a 10-bit 1023 becomes 1023 << 6 =
            // 65472.
            const unsigned expected = ((v << (16 - c.sourceBits)) | (v >> c.sourceBits)) & 0xFFFF;
            const unsigned actual = png.pixels[i] << 8 | png.pixels[i + 1];
            mismatches += expected != actual;
        }
        EXPECT_EQ(mismatches, 0u);
        // Proves the decoder's samples really are sourceBits wide; otherwise the shift above would
        // be the wrong one.
        EXPECT_LT(maxSource, 1u << c.sourceBits);
    }
}

TEST(PngEncoderTest, SampleStretchingExamples) {
    // 10-bit samples move to the top of 16 bits: 1023 becomes 65472.
    heif_image* image = nullptr;
    ASSERT_EQ(
        heif_image_create(2, 1, heif_colorspace_RGB, heif_chroma_interleaved_RRGGBB_BE, &image)
            .code,
        heif_error_Ok);
    // The plane is declared 10 bits deep, and that depth is what makes the encoder shift by six.
    ASSERT_EQ(heif_image_add_plane(image, heif_channel_interleaved, 2, 1, 10).code, heif_error_Ok);
    int stride = 0;
    std::uint8_t* p = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    const unsigned values[6] = {1023, 0, 512, 1, 700, 1023};
    for (int i = 0; i < 6; ++i) {
        // Two pixels of three channels give six samples, stored high byte first to match the _BE
        // chroma.
        p[2 * i] = static_cast<std::uint8_t>(values[i] >> 8);
        p[2 * i + 1] = static_cast<std::uint8_t>(values[i]);
    }
    ct::ScratchFolder folder;
    heif_context* context = heif_context_alloc();
    PngEncoder encoder;
    // No handle profile is needed: give a handle of an unrelated file.
    heif_context_read_from_file(context, ct::CorpusPath("mono/mono8_128x128.heif").c_str(),
                                nullptr);
    heif_image_handle* handle = nullptr;
    heif_context_get_primary_image_handle(context, &handle);
    // The handle only matters for its profile, and the mono sample's profile is not checked here.
    ASSERT_TRUE(encoder.WriteImage(handle, image, folder.Path("s.png")));
    const auto png = ct::ReadPng(folder.Path("s.png"));
    ASSERT_EQ(png.pixels.size(), 12u);
    // Each value is its input times 64: 512 gives 32768, 1 gives 64, 700 gives 44800.
    const unsigned expected[6] = {65472, 0, 32768, 64, 44800, 65472};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(static_cast<unsigned>(png.pixels[2 * i] << 8 | png.pixels[2 * i + 1]),
                  expected[i])
            << i;
    }
    heif_image_handle_release(handle);
    heif_context_free(context);
    heif_image_release(image);
}

// The raw ICC profile travels byte for byte in iCCP, up to the length its header gives (one
// sample pads it by two bytes); a file without one gets no iCCP. The widely used 3144-byte
// "sRGB IEC61966-2.1" profile, which libpng's own sRGB check calls incorrect, is written too.
TEST(PngEncoderTest, IccProfileTravelsInIccp) {
    for (const std::string file :
         {"alpha/with-alpha-512x512.heic", "special/common_srgb_profile.heic",
          "phone/samsung_s24fe_exif6_no_irot.heic", "transform/rainbow_451x461_clap.heic",
          "camera/nikon_300x200_nclx.heic"}) {
        SCOPED_TRACE(file);
        ct::ScratchFolder folder;
        const auto outcome = ct::RunJob(ct::CorpusPath(file), folder.Path("out.png"), "png");
        ASSERT_EQ(outcome.notifications.at(1).status, STATUS_SUCCEEDED) << outcome.errors;
        const auto png = ct::ReadPng(folder.Path("out.png"));
        auto profile = RawProfile(ct::CorpusPath(file));
        if (profile.size() >= 4) {
            // An ICC header opens with the profile's length as a big-endian 32-bit number; the raw
            // bytes are cut to that length when it is smaller, so a profile with padding bytes
            // after it still compares equal to what iCCP holds.
            profile.resize(std::min<std::size_t>(profile.size(), profile[0] << 24 |
                                                                     profile[1] << 16 |
                                                                     profile[2] << 8 | profile[3]));
        }
        // No profile at all must mean no iCCP chunk rather than an empty one.
        if (profile.empty()) {
            EXPECT_FALSE(png.icc.has_value());
        } else {
            ASSERT_TRUE(png.icc.has_value());
            EXPECT_TRUE(*png.icc == profile);
        }
    }
}
