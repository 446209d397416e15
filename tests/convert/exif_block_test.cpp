// Shaping HEIF Exif items into one JPEG APP1 payload.
#include "convert/exif_block.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "convert_test_support.h"

namespace ct = convert_test;

namespace {

const ct::Bytes kExifPrefix = {'E', 'x', 'i', 'f', 0, 0};

ct::Bytes Concat(std::initializer_list<ct::Bytes> parts) {
    ct::Bytes all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

ct::Bytes OffsetField(std::uint32_t offset) {
    return {static_cast<std::uint8_t>(offset >> 24), static_cast<std::uint8_t>(offset >> 16),
            static_cast<std::uint8_t>(offset >> 8), static_cast<std::uint8_t>(offset)};
}

// Little-endian TIFF: IFD0 {Orientation 6, one UNDEFINED value of `valueBytes`}, then, when
// `thumbnailBytes` is not 0, IFD1 pointing at a thumbnail of that size.
ct::Bytes LargeTiff(std::uint32_t valueBytes, std::uint32_t thumbnailBytes) {
    ct::Bytes t = {'I', 'I', 42, 0, 8, 0, 0, 0};
    auto u16 = [&](std::uint16_t v) {
        t.push_back(v & 0xFF);
        t.push_back(v >> 8);
    };
    auto u32 = [&](std::uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    const std::uint32_t ifd0End = 8 + 2 + 2 * 12 + 4;
    const std::uint32_t ifd1 = ifd0End + valueBytes;
    u16(2);
    u16(0x0112);
    u16(3);
    u32(1);
    u16(6);
    u16(0);
    u16(0x927C);
    u16(7);
    u32(valueBytes);
    u32(ifd0End);
    u32(thumbnailBytes != 0 ? ifd1 : 0);
    t.insert(t.end(), valueBytes, 0x55);
    if (thumbnailBytes != 0) {
        const std::uint32_t thumbnail = ifd1 + 2 + 2 * 12 + 4;
        u16(2);
        u16(0x0201);
        u16(4);
        u32(1);
        u32(thumbnail);
        u16(0x0202);
        u16(4);
        u32(1);
        u32(thumbnailBytes);
        u32(0);
        t.insert(t.end(), thumbnailBytes, 0xAA);
    }
    return t;
}

// Little-endian TIFF of four directories of `entries` entries each, every entry of the first
// three pointing at the next directory as its Exif sub-directory.
ct::Bytes ChainedDirectories(std::uint16_t entries) {
    ct::Bytes t = {'I', 'I', 42, 0, 8, 0, 0, 0};
    auto u16 = [&](std::uint16_t v) {
        t.push_back(v & 0xFF);
        t.push_back(v >> 8);
    };
    auto u32 = [&](std::uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    const std::uint32_t directoryBytes = 2 + 12u * entries + 4;
    for (std::uint32_t level = 0; level < 4; ++level) {
        const std::uint32_t next = 8 + (level + 1) * directoryBytes;
        u16(entries);
        for (std::uint16_t e = 0; e < entries; ++e) {
            u16(level < 3 ? 0x8769 : 0x010F);
            u16(4);
            u32(1);
            u32(level < 3 ? next : 0);
        }
        u32(0);
    }
    return t;
}

std::uint32_t NextIfdLink(const ct::Bytes& payload) {
    const std::size_t link = 6 + 8 + 2 + 2 * 12;
    return payload[link] | payload[link + 1] << 8 | payload[link + 2] << 16 |
           static_cast<std::uint32_t>(payload[link + 3]) << 24;
}

}  // namespace

// However the item places its TIFF structure, the payload is "Exif\0\0" + TIFF with
// Orientation 1, in either byte order.
TEST(ExifBlockTest, FindsTheTiffStructureWhereverTheItemPutsIt) {
    for (const bool bigEndian : {false, true}) {
        const ct::Bytes tiff = ct::TiffWithOrientation(bigEndian, 8);
        const ct::Bytes upright = Concat({kExifPrefix, ct::TiffWithOrientation(bigEndian, 1)});
        const std::vector<std::pair<std::string, ct::Bytes>> cases = {
            {"offset 0", Concat({OffsetField(0), tiff})},
            {"offset 6 before an Exif prefix", Concat({OffsetField(6), kExifPrefix, tiff})},
            {"offset 0 before an Exif prefix", Concat({OffsetField(0), kExifPrefix, tiff})},
            {"offset 10 before an APP1 header",
             Concat({OffsetField(10), {0xFF, 0xE1, 0x00, 0x30}, kExifPrefix, tiff})},
            {"no offset field", tiff},
            {"offset far outside", Concat({OffsetField(0x7FFFFFF0), tiff})},
        };
        for (const auto& [name, block] : cases) {
            SCOPED_TRACE(name + (bigEndian ? " MM" : " II"));
            const auto payload = ExifApp1Payload(block);
            ASSERT_TRUE(payload.has_value());
            EXPECT_TRUE(*payload == upright);
        }
    }
}

TEST(ExifBlockTest, BlocksWithoutTiffStructureGiveNothing) {
    const std::vector<ct::Bytes> blocks = {{},
                                           {0, 0, 0},
                                           OffsetField(0),
                                           Concat({OffsetField(0), {'I', 'I', 42, 0}}),
                                           ct::Bytes(100, 0x4D)};
    for (const auto& block : blocks) {
        EXPECT_FALSE(ExifApp1Payload(block).has_value()) << block.size();
    }
}

// Too large for one marker: trailing bytes go first, then the thumbnail directory; when the
// main directory alone is too large, no payload.
TEST(ExifBlockTest, OversizedBlocksAreCutToFitOneMarker) {
    {
        SCOPED_TRACE("trailing data");
        const ct::Bytes tiff = LargeTiff(1000, 5000);
        const ct::Bytes block = Concat({OffsetField(0), tiff, ct::Bytes(150000, 0x11)});
        const auto payload = ExifApp1Payload(block);
        ASSERT_TRUE(payload.has_value());
        EXPECT_EQ(payload->size(), 6 + tiff.size());
        EXPECT_NE(NextIfdLink(*payload), 0u);
        EXPECT_EQ(ct::OrientationInApp1(*payload), 1);
    }
    {
        SCOPED_TRACE("thumbnail too large");
        const ct::Bytes block = Concat({OffsetField(0), LargeTiff(1000, 70000)});
        const auto payload = ExifApp1Payload(block);
        ASSERT_TRUE(payload.has_value());
        EXPECT_EQ(payload->size(), 6u + 8 + 2 + 2 * 12 + 4 + 1000);
        EXPECT_EQ(NextIfdLink(*payload), 0u);
        EXPECT_EQ(ct::OrientationInApp1(*payload), 1);
    }
    {
        SCOPED_TRACE("largest that fits");
        const std::uint32_t value = kMaxJpegMarkerPayload - 6 - (8 + 2 + 2 * 12 + 4);
        const auto payload =
            ExifApp1Payload(Concat({OffsetField(0), LargeTiff(value, 0), {1, 2, 3}}));
        ASSERT_TRUE(payload.has_value());
        EXPECT_EQ(payload->size(), kMaxJpegMarkerPayload);
    }
    {
        SCOPED_TRACE("main directory too large");
        EXPECT_FALSE(ExifApp1Payload(Concat({OffsetField(0), LargeTiff(70000, 0)})).has_value());
    }
}

// A block too large for one marker is measured by walking its directories; directories that all
// point at the next one must not make that walk explode (it would take entries^4 steps).
TEST(ExifBlockTest, DirectoriesPointingAtEachOtherAreMeasuredInBoundedTime) {
    const ct::Bytes tiff = ChainedDirectories(3000);
    ASSERT_GT(tiff.size(), kMaxJpegMarkerPayload);
    const auto payload = ExifApp1Payload(Concat({OffsetField(0), tiff}));
    EXPECT_FALSE(payload.has_value());
}

// Damaged structures never read outside the block (the sanitizer build checks every access).
TEST(ExifBlockTest, DamagedStructuresAreHandledSafely) {
    const ct::Bytes base = Concat({OffsetField(0), LargeTiff(64, 32), ct::Bytes(70000, 0)});
    std::mt19937 random(12345);
    for (int round = 0; round < 3000; ++round) {
        ct::Bytes block = base;
        const int flips = 1 + static_cast<int>(random() % 8);
        for (int i = 0; i < flips; ++i) {
            // Damage mostly the directories, where offsets and counts live.
            block[4 + random() % 140] = static_cast<std::uint8_t>(random());
        }
        if (round % 3 == 0) block.resize(4 + random() % 200);
        const auto payload = ExifApp1Payload(block);
        if (payload) {
            EXPECT_LE(payload->size(), kMaxJpegMarkerPayload);
        }
    }
}
