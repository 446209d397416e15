// Which picture of a file is converted and how it is turned: the primary image, with the
// file's rotation, mirroring and crop applied, and in a JPEG an Exif orientation of 1 so that
// viewers do not turn it a second time.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "convert/conversion_task.h"
#include "convert_test_support.h"

namespace ct = convert_test;

namespace {

// file -> display_wxh from the corpus catalogue.
std::map<std::string, std::string> DisplaySizes() {
    std::ifstream manifest(ct::CorpusPath("MANIFEST.tsv"));
    std::string line;
    std::getline(manifest, line);
    std::vector<std::string> columns;
    std::istringstream header(line);
    for (std::string c; std::getline(header, c, '\t');) columns.push_back(c);
    const auto column = std::find(columns.begin(), columns.end(), "display_wxh") - columns.begin();
    std::map<std::string, std::string> sizes;
    while (std::getline(manifest, line)) {
        std::vector<std::string> fields;
        std::istringstream row(line);
        for (std::string f; std::getline(row, f, '\t');) fields.push_back(f);
        if (static_cast<std::size_t>(column) < fields.size()) sizes[fields[0]] = fields[column];
    }
    return sizes;
}

std::string SizeText(int width, int height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

}  // namespace

// Every phone and transform sample to JPEG: the display size, and Orientation 1 where Exif is.
TEST(PictureGeometryTest, JpegHasDisplaySizeAndUprightOrientation) {
    const auto sizes = DisplaySizes();
    int checked = 0;
    for (const auto& [file, size] : sizes) {
        if (file.rfind("phone/", 0) != 0 && file.rfind("transform/", 0) != 0) continue;
        SCOPED_TRACE(file);
        ct::ScratchFolder folder;
        const std::string output = folder.Path("out.jpg");
        const auto outcome = ct::RunJob(ct::CorpusPath(file), output, "jpg");
        ASSERT_EQ(outcome.notifications.size(), 2u);
        ASSERT_EQ(outcome.notifications[1].status, STATUS_SUCCEEDED) << outcome.errors;
        const auto jpeg = ct::ReadJpeg(output);
        EXPECT_EQ(SizeText(jpeg.width, jpeg.height), size);
        for (const auto& marker : jpeg.markers) {
            if (marker.code == 0xE1) {
                const int orientation = ct::OrientationInApp1(marker.payload);
                EXPECT_TRUE(orientation == 1 || orientation == 0) << orientation;  // 0: no tag
            }
        }
        ++checked;
    }
    EXPECT_GE(checked, 15);
}

TEST(PictureGeometryTest, PngAndBmpHaveDisplaySize) {
    const auto sizes = DisplaySizes();
    for (const std::string file :
         {"transform/miaf007_clap_irot90_imir.heic", "transform/rainbow_451x461_clap.heic",
          "transform/sample_240x135_clap.heic", "mono/mono10_29x100_clap.heif",
          "multi/overlay_1000x680_iovl.heic"}) {
        SCOPED_TRACE(file);
        ct::ScratchFolder folder;
        ASSERT_EQ(ct::RunJob(ct::CorpusPath(file), folder.Path("out.png"), "png")
                      .notifications.at(1)
                      .status,
                  STATUS_SUCCEEDED);
        const auto png = ct::ReadPng(folder.Path("out.png"));
        EXPECT_EQ(SizeText(png.width, png.height), sizes.at(file));

        ASSERT_EQ(ct::RunJob(ct::CorpusPath(file), folder.Path("out.bmp"), "bmp")
                      .notifications.at(1)
                      .status,
                  STATUS_SUCCEEDED);
        const auto bmp = ct::ReadBytes(folder.Path("out.bmp"));
        ASSERT_GE(bmp.size(), 26u);
        const int width = bmp[18] | bmp[19] << 8;
        const int height = bmp[22] | bmp[23] << 8;
        EXPECT_EQ(SizeText(width, height), sizes.at(file));
    }
}

// The mirrored and rotated samples come out as the decoder renders them with its
// transformations, pixel for pixel.
TEST(PictureGeometryTest, TransformedPixelsMatchTheDecodersRendering) {
    for (const std::string file :
         {"transform/autumn_imir.heic", "transform/miaf007_clap_irot90_imir.heic"}) {
        SCOPED_TRACE(file);
        ct::ScratchFolder folder;
        ct::RunJob(ct::CorpusPath(file), folder.Path("out.png"), "png");
        const auto png = ct::ReadPng(folder.Path("out.png"));
        const auto expected = ct::DecodeWithLibheif(ct::CorpusPath(file), false, false);
        ASSERT_GT(expected.width, 0);
        EXPECT_TRUE(png.pixels == expected.pixels);
    }
}

// The picture is the primary image even where the first top-level image is another one.
TEST(PictureGeometryTest, PrimaryImageIsConverted) {
    for (const std::string file :
         {"multi/zpug_3images_primary_not_first.heic", "multi/overlay_1000x680_iovl.heic"}) {
        SCOPED_TRACE(file);
        ct::ScratchFolder folder;
        ct::RunJob(ct::CorpusPath(file), folder.Path("out.png"), "png");
        const auto png = ct::ReadPng(folder.Path("out.png"));
        const auto primary = ct::DecodeWithLibheif(ct::CorpusPath(file), false, false);
        ASSERT_GT(primary.width, 0);
        EXPECT_EQ(png.width, primary.width);
        EXPECT_EQ(png.height, primary.height);
        EXPECT_TRUE(png.pixels == primary.pixels);
    }
}
