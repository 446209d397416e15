// Hostile headers are refused before anything is decoded, with a line that names the reason;
// fixtures are small photos made with libheif's encoder and changed item by item.
#include "convert/picture_limits.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "convert/job_memory.h"
#include "convert_test_support.h"
#include "crafted_heif.h"

namespace ct = convert_test;

namespace {

// libheif's encoder writes the 64 x 48 picture as a grid of one tile.
ct::CraftedHeif SmallGridPhoto(const std::string& scratchPath) {
    ct::WriteHeif(scratchPath, ct::HeifFixture{});
    ct::CraftedHeif heif = ct::CraftedHeif::From(ct::ReadBytes(scratchPath));
    const ct::CraftedItem* primary = heif.Item(heif.primary);
    EXPECT_TRUE(primary != nullptr && primary->type == "grid");
    return heif;
}

ct::Bytes GridDescriptor(std::uint32_t width, std::uint32_t height) {
    ct::Bytes data = {0, 1, 0, 0};  // version 0, 32-bit fields, one row, one column
    for (const std::uint32_t value : {width, height}) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            data.push_back(static_cast<std::uint8_t>(value >> shift));
        }
    }
    return data;
}

std::uint32_t TileOf(const ct::CraftedHeif& heif) {
    for (const auto& reference : heif.references) {
        if (reference.type == "dimg" && reference.from == heif.primary) return reference.to.at(0);
    }
    ADD_FAILURE() << "no tile";
    return 0;
}

void SetInputs(ct::CraftedHeif& heif, std::uint32_t from, std::vector<std::uint32_t> to) {
    for (auto& reference : heif.references) {
        if (reference.type == "dimg" && reference.from == from) {
            reference.to = std::move(to);
            return;
        }
    }
    heif.references.push_back({"dimg", from, std::move(to)});
}

// An identity item (no data of its own) deriving from `input`.
std::uint32_t AddIdentity(ct::CraftedHeif& heif, std::uint32_t input) {
    const std::uint32_t id = heif.NextId();
    heif.items.push_back({id, "iden", true, {}, false, heif.Item(heif.primary)->properties});
    heif.references.push_back({"dimg", id, {input}});
    return id;
}

}  // namespace

// Each fixture ends in a failed task whose reason is the expected line, no file is written, and
// nothing was decoded (the 32000 x 32000 canvas would need gigabytes).
TEST(PictureLimitsTest, HostileDerivationsAndCanvasesAreRefusedBeforeDecoding) {
    struct Case {
        const char* name;
        void (*edit)(ct::CraftedHeif& heif);
        std::string line;
    };
    const Case cases[] = {
        {"a grid canvas far beyond its ispe",
         [](ct::CraftedHeif& heif) {
             heif.Item(heif.primary)->data = GridDescriptor(32000, 32000);
         },
         "Image is too large to convert: 32000 x 32000\n"},
        {"a grid of grids",
         [](ct::CraftedHeif& heif) {
             const std::uint32_t inner = heif.NextId();
             heif.items.push_back({inner, "grid", true, GridDescriptor(64, 48), true,
                                   heif.Item(heif.primary)->properties});
             heif.references.push_back({"dimg", inner, {TileOf(heif)}});
             SetInputs(heif, heif.primary, {inner});
         },
         "Grid image 2 is built from derived images\n"},
        {"a grid built from an identity of a tile",
         [](ct::CraftedHeif& heif) {
             SetInputs(heif, heif.primary, {AddIdentity(heif, TileOf(heif))});
         },
         "Grid image 2 is built from derived images\n"},
        {"a derivation cycle",
         [](ct::CraftedHeif& heif) {
             const std::uint32_t first = AddIdentity(heif, TileOf(heif));
             const std::uint32_t second = AddIdentity(heif, first);
             SetInputs(heif, first, {second});
         },
         "refers back to itself\n"},
        {"a chain of 5000 grids",
         [](ct::CraftedHeif& heif) {
             std::uint32_t input = TileOf(heif);
             for (int i = 0; i < 5000; ++i) {
                 const std::uint32_t id = heif.NextId();
                 heif.items.push_back({id, "grid", true, GridDescriptor(64, 48), true,
                                       heif.Item(heif.primary)->properties});
                 heif.references.push_back({"dimg", id, {input}});
                 input = id;
             }
             SetInputs(heif, heif.primary, {input});
         },
         "Grid image 2 is built from derived images\n"},
        {"identities nested ten deep",
         [](ct::CraftedHeif& heif) {
             std::uint32_t input = TileOf(heif);
             for (int i = 0; i < 10; ++i) input = AddIdentity(heif, input);
         },
         "Derived images nest more than 8 deep\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ct::ScratchFolder folder;
        ct::CraftedHeif heif = SmallGridPhoto(folder.Path("plain.heic"));
        c.edit(heif);
        const std::string input = folder.Path("hostile.heic");
        ct::WriteBytes(input, heif.Build());
        for (const std::string format : {"jpg", "png"}) {
            const std::string output = folder.Path("out." + format);
            const auto outcome = ct::RunJob(input, output, format);
            ASSERT_EQ(outcome.notifications.size(), 2u);
            EXPECT_EQ(outcome.notifications[1].status, STATUS_FAILED);
            EXPECT_NE(outcome.errors.find(c.line), std::string::npos) << outcome.errors;
            std::string reason = c.line;
            reason.pop_back();
            EXPECT_NE(outcome.notifications[1].reason.find(reason), std::string::npos);
            EXPECT_FALSE(std::filesystem::exists(output));
        }
    }
}

// The refused size is the one that was measured: the coded size when the coded size is beyond
// the cap, even where the picture is cropped to a small one; and a picture without a size says
// so.
TEST(PictureLimitsTest, RefusalLinesNameTheRefusedSize) {
    struct Case {
        const char* name;
        const char* sample;
        std::size_t ispeIndex;  // which ispe box of the file to change
        std::uint32_t side;
        std::string line;
    };
    const Case cases[] = {
        {"coded size beyond the cap, cropped to 29 x 100", "mono/mono10_29x100_clap.heif", 0, 20000,
         "Image is too large to convert: 20000 x 20000\n"},
        {"no size", "camera/nikon_300x200_nclx.heic", 0, 0, "Image has no size\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ct::ScratchFolder folder;
        ct::Bytes bytes = ct::ReadBytes(ct::CorpusPath(c.sample));
        const std::string marker = "ispe";
        auto at = bytes.begin();
        for (std::size_t i = 0; i <= c.ispeIndex; ++i) {
            at = std::search(i == 0 ? bytes.begin() : at + 1, bytes.end(), marker.begin(),
                             marker.end());
            ASSERT_NE(at, bytes.end());
        }
        const std::size_t fields = static_cast<std::size_t>(at - bytes.begin()) + 8;
        for (int i = 0; i < 2; ++i) {
            for (int b = 0; b < 4; ++b) {
                bytes[fields + 4 * i + b] = static_cast<std::uint8_t>(c.side >> (24 - 8 * b));
            }
        }
        const std::string input = folder.Path("edited.heic");
        ct::WriteBytes(input, bytes);
        const auto outcome = ct::RunJob(input, folder.Path("out.png"), "png");
        ASSERT_EQ(outcome.notifications.size(), 2u);
        EXPECT_EQ(outcome.notifications[1].status, STATUS_FAILED);
        EXPECT_NE(outcome.errors.find(c.line), std::string::npos) << outcome.errors;
    }
}

// A profile of 255 segments is carried whole and numbered 1..255 of 255; one byte more would need
// 256 segments, whose numbers would wrap: it is left out with a line, and the photo converts.
TEST(PictureLimitsTest, IccProfileBeyond255JpegSegmentsIsLeftOut) {
    constexpr std::size_t kSegment = 65519;
    for (const std::size_t size : {255 * kSegment, 255 * kSegment + 1}) {
        SCOPED_TRACE(size);
        ct::ScratchFolder folder;
        ct::HeifFixture fixture;
        fixture.icc.resize(size);
        for (std::size_t i = 0; i < size; ++i) fixture.icc[i] = static_cast<std::uint8_t>(i * 7);
        const std::string input = folder.Path("icc.heic");
        ct::WriteHeif(input, fixture);
        const auto outcome = ct::RunJob(input, folder.Path("out.jpg"), "jpg");
        ASSERT_EQ(outcome.notifications.size(), 2u);
        ASSERT_EQ(outcome.notifications[1].status, STATUS_SUCCEEDED) << outcome.errors;

        ct::Bytes rebuilt;
        int segments = 0;
        for (const auto& marker : ct::ReadJpeg(folder.Path("out.jpg")).markers) {
            if (marker.code != 0xE2) continue;
            ++segments;
            ASSERT_GE(marker.payload.size(), 14u);
            EXPECT_EQ(marker.payload[12], segments);  // sequence number
            EXPECT_EQ(marker.payload[13], 255);       // count
            rebuilt.insert(rebuilt.end(), marker.payload.begin() + 14, marker.payload.end());
        }
        if (size == 255 * kSegment) {
            EXPECT_EQ(segments, 255);
            EXPECT_TRUE(rebuilt == fixture.icc);
        } else {
            EXPECT_EQ(segments, 0);
            EXPECT_NE(outcome.errors.find("needs more than 255 JPEG segments, left out"),
                      std::string::npos)
                << outcome.errors;
        }
    }
}

// The estimate follows the canvas and the depth the header gives.
TEST(PictureLimitsTest, MemoryEstimateFollowsCanvasAndDepth) {
    const auto estimate = [](const std::string& sample, const std::string& format) {
        return EstimateConversionPeakBytes(ct::CorpusPath(sample), format);
    };
    // 24.5 megapixels, 8-bit: a few hundred megabytes.
    const std::uint64_t phone = estimate("unsupported/iphone_ios18_tmap_mattes.heic", "png");
    EXPECT_GT(phone, std::uint64_t{5712} * 4284 * 4);
    EXPECT_LT(phone, std::uint64_t{5712} * 4284 * 16);
    // 50 megapixels, 10-bit: twice the bytes per sample of an 8-bit picture of that size.
    const std::uint64_t deep = estimate("camera/sony_a1_8640x5760_flat.HIF", "png");
    EXPECT_GT(deep, std::uint64_t{8640} * 5760 * 2 * 4);
    EXPECT_GT(estimate("camera/sony_a1_8640x5760_flat.HIF", "jpg"), deep);
    EXPECT_EQ(estimate("invalid/empty.heic", "png"), kUnknownJobPeakBytes);
    EXPECT_GE(DefaultConversionMemoryBudget(), std::uint64_t{1} << 30);
}
