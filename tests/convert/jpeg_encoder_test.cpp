// The JPEG writer: quality, the marker order, ICC chunking, the Exif block and the pixels.
#include "convert/jpeg_encoder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "convert/conversion_task.h"
#include "convert_test_support.h"

namespace ct = convert_test;

namespace {

// Marker codes of APP0, APP1 and APP2; the expected code lists in these tests hold only these APPn
// codes, in file order.
constexpr int kApp0 = 0xE0;
constexpr int kApp1 = 0xE1;
constexpr int kApp2 = 0xE2;

// The i / 251 term shifts the i * 7 pattern every 251 bytes, so neighbouring 256-byte blocks
// differ (i = 0 gives 0, i = 256 gives 1) and a dropped or reordered chunk changes the rebuilt
// profile.
ct::Bytes PatternedProfile(std::size_t size) {
    ct::Bytes icc(size);
    for (std::size_t i = 0; i < size; ++i) icc[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    return icc;
}

std::vector<int> Codes(const ct::JpegFile& jpeg) {
    std::vector<int> codes;
    for (const auto& m : jpeg.markers) codes.push_back(m.code);
    return codes;
}

}  // namespace

// -1 and 101 fall back to 90, while 0 and 100 are kept, so both bounds of the range are inclusive.
TEST(JpegEncoderTest, QualityOutsideTheRangeBecomes90) {
    const std::vector<std::pair<int, int>> cases = {
        {-1, 90}, {101, 90}, {0, 0}, {100, 100}, {75, 75}};
    for (const auto& [given, used] : cases) {
        EXPECT_EQ(JpegEncoder(given).Quality(), used) << given;
    }
    // Both are asked with true, and ChromaFor also with a depth of 10; the answers are 8-bit-style
    // YCbCr 4:2:0 whatever the source.
    EXPECT_EQ(JpegEncoder(50).ColorspaceFor(true), heif_colorspace_YCbCr);
    EXPECT_EQ(JpegEncoder(50).ChromaFor(true, 10), heif_chroma_420);
}

// SOI, JFIF, one Exif APP1 with Orientation 1, then the profile in APP2 chunks of at most
// 65519 bytes, each "ICC_PROFILE\0", its number and the count; the chunks rebuild the profile.
TEST(JpegEncoderTest, MarkersCarryExifAndChunkedProfile) {
    // A profile size and the payload size expected in each APP2 chunk, in order.
    struct Case {
        std::size_t iccBytes;
        std::vector<std::size_t> chunkSizes;
    };
    // 65519 is what one segment holds: 65535 from the 16-bit length, less its own 2 bytes and the
    // 14-byte chunk header. So 100000 splits as 65519 + 34481, and 65520 leaves a 1-byte second
    // chunk.
    const std::vector<Case> cases = {
        {100000, {65519, 34481}}, {65519, {65519}}, {65520, {65519, 1}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.iccBytes);
        ct::ScratchFolder folder;
        ct::HeifFixture fixture;
        fixture.icc = PatternedProfile(c.iccBytes);
        fixture.exif = ct::TiffWithOrientation(true, 6);
        ct::WriteHeif(folder.Path("in.heic"), fixture);
        const auto outcome = ct::RunJob(folder.Path("in.heic"), folder.Path("out.jpg"), "jpg");
        // Notification 1 carries the job's final status; at() throws if fewer than two arrived.
        ASSERT_EQ(outcome.notifications.at(1).status, STATUS_SUCCEEDED) << outcome.errors;

        const auto jpeg = ct::ReadJpeg(folder.Path("out.jpg"));
        std::vector<int> expectedCodes = {kApp0, kApp1};
        // One APP2 per expected chunk, after APP0 and the single APP1.
        expectedCodes.insert(expectedCodes.end(), c.chunkSizes.size(), kApp2);
        ASSERT_EQ(Codes(jpeg), expectedCodes);
        EXPECT_EQ(ct::OrientationInApp1(jpeg.markers[1].payload), 1);

        ct::Bytes rebuilt;
        for (std::size_t n = 0; n < c.chunkSizes.size(); ++n) {
            const auto& payload = jpeg.markers[2 + n].payload;
            // 14 = the 12-byte "ICC_PROFILE\0" signature plus one sequence byte and one count
            // byte.
            ASSERT_EQ(payload.size(), c.chunkSizes[n] + 14);
            EXPECT_EQ(std::string(payload.begin(), payload.begin() + 12),
                      std::string("ICC_PROFILE\0", 12));
            // Chunk numbers start at 1, not 0.
            EXPECT_EQ(payload[12], n + 1);
            EXPECT_EQ(payload[13], c.chunkSizes.size());
            rebuilt.insert(rebuilt.end(), payload.begin() + 14, payload.end());
        }
        EXPECT_TRUE(rebuilt == fixture.icc);
    }
}

// RunJob's last two arguments are the quality and whether to keep Exif; dropping Exif removes APP1
// but keeps the APP2 profile.
TEST(JpegEncoderTest, KeepExifFalseWritesNoExifButTheProfile) {
    ct::ScratchFolder folder;
    const std::string input = ct::CorpusPath("phone/samsung_s24fe_exif6_no_irot.heic");
    ASSERT_EQ(
        ct::RunJob(input, folder.Path("with.jpg"), "jpg", 90, true).notifications.at(1).status,
        STATUS_SUCCEEDED);
    ASSERT_EQ(
        ct::RunJob(input, folder.Path("without.jpg"), "jpg", 90, false).notifications.at(1).status,
        STATUS_SUCCEEDED);
    EXPECT_EQ(Codes(ct::ReadJpeg(folder.Path("with.jpg"))),
              (std::vector<int>{kApp0, kApp1, kApp2}));
    EXPECT_EQ(Codes(ct::ReadJpeg(folder.Path("without.jpg"))), (std::vector<int>{kApp0, kApp2}));
}

// Exif items that lack their offset field or exceed one marker still convert, with a sound
// Exif APP1 that fits.
TEST(JpegEncoderTest, AwkwardExifItemsStillConvert) {
    for (const std::string file :
         {"special/c034_exif_without_offset.heic", "phone/xiaomi_big_exif.heic"}) {
        SCOPED_TRACE(file);
        ct::ScratchFolder folder;
        const auto outcome = ct::RunJob(ct::CorpusPath(file), folder.Path("out.jpg"), "jpg");
        ASSERT_EQ(outcome.notifications.at(1).status, STATUS_SUCCEEDED) << outcome.errors;
        const auto jpeg = ct::ReadJpeg(folder.Path("out.jpg"));
        ASSERT_EQ(Codes(jpeg), (std::vector<int>{kApp0, kApp1}));
        const auto& app1 = jpeg.markers[1].payload;
        // 65533 is the most payload one segment can carry once the 16-bit length counts its own
        // two bytes.
        EXPECT_LE(app1.size(), 65533u);
        const std::string head(app1.begin(), app1.begin() + 8);
        // The payload begins "Exif\0\0", followed by a TIFF byte-order mark, little-endian II or
        // big-endian MM.
        EXPECT_TRUE(head == std::string("Exif\0\0II", 8) || head == std::string("Exif\0\0MM", 8));
    }
}

// The planes go to the compressor unscaled: the decoded JPEG matches the decoder's RGB
// rendering, odd edges included, for 4:2:0, 4:2:2, monochrome and alpha sources, and for 10- and
// 12-bit sources brought down to 8 bits.
TEST(JpegEncoderTest, PixelsFollowTheSourceUpToTheEdges) {
    for (const std::string file :
         {"transform/rainbow_451x461_clap.heic", "transform/sample_240x135_clap.heic",
          "camera/nikon_300x200_nclx.heic", "chroma/blue_422.heic", "mono/mono8_128x128.heif",
          "alpha/with-alpha-512x512.heic", "bitdepth/rgb12_128x128.heif",
          "bitdepth/miaf002_10bit_2048.heic", "mono/mono10_29x100_clap.heif",
          "camera/sony_a7s3_422_10bit.hif"}) {
        SCOPED_TRACE(file);
        ct::ScratchFolder folder;
        // Quality 95 keeps compression loss within the error limits checked below.
        const auto outcome = ct::RunJob(ct::CorpusPath(file), folder.Path("out.jpg"), "jpg", 95);
        ASSERT_EQ(outcome.notifications.at(1).status, STATUS_SUCCEEDED) << outcome.errors;
        // The true asks ReadJpeg to decode the pixels into rgb, three bytes per pixel.
        const auto jpeg = ct::ReadJpeg(folder.Path("out.jpg"), true);
        const auto reference = ct::DecodeWithLibheif(ct::CorpusPath(file), false, false);
        ASSERT_EQ(jpeg.rgb.size(), reference.pixels.size());
        const int w = reference.width;
        const int h = reference.height;
        double total = 0;
        double edge = 0;
        int edgeSamples = 0;
        for (int y = 0; y < h; ++y) {
            // x runs over samples, three per pixel, so x / 3 is the pixel column.
            for (int x = 0; x < w * 3; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * w * 3 + x;
                const int d = std::abs(jpeg.rgb[i] - reference.pixels[i]);
                total += d;
                // Only the last row and the last column count as edge samples, where a partial
                // block at an odd size would show errors.
                if (y == h - 1 || x / 3 == w - 1) {
                    edge += d;
                    ++edgeSamples;
                }
            }
        }
        // The mean absolute difference per sample must stay under 3 overall and under 5 at the
        // edges.
        EXPECT_LT(total / static_cast<double>(jpeg.rgb.size()), 3.0);
        EXPECT_LT(edge / edgeSamples, 5.0);
    }
}
