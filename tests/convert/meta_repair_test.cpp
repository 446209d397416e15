// Photos with a tone-map item, as current phones write them, convert; files whose references
// are broken in other ways still fail with libheif's own error.
#include "convert/meta_repair.h"

#include <gtest/gtest.h>
#include <libheif/heif.h>

#include "convert/heif_boxes.h"
#include "convert/heif_file_reader.h"
#include "convert/heif_handles.h"
#include "convert_test_support.h"
#include "crafted_heif.h"

namespace ct = convert_test;

namespace {

constexpr char kToneMapSample[] = "unsupported/iphone_ios18_tmap_mattes.heic";

bool LibheifReadsFile(const std::string& path) {
    HeifContextPtr context(heif_context_alloc());
    return heif_context_read_from_file(context.get(), path.c_str(), nullptr).code == heif_error_Ok;
}

// The meta box of a whole file and where it starts.
ct::Bytes MetaBoxOf(const ct::Bytes& file, std::uint64_t& offset) {
    const auto top = ReadChildBoxes(file.data(), 0, file.size());
    if (top) {
        for (const BoxSpan& box : *top) {
            if (box.type != FourCc("meta")) continue;
            offset = box.offset;
            return ct::Bytes(file.begin() + static_cast<std::ptrdiff_t>(box.offset),
                             file.begin() + static_cast<std::ptrdiff_t>(box.End()));
        }
    }
    ADD_FAILURE() << "no meta box";
    return {};
}

struct Layout {
    const char* name;
    int irefVersion;
    bool irefLargeSize;
    bool metaLargeSize;
    bool irefAfterIloc;
};

}  // namespace

// The crafted photo is refused by libheif as it stands, and converts once mended, whatever
// the layout of its meta box: few bytes saved (idat grows) or many (a free box), 64-bit sizes,
// iref after iloc. The JPEG keeps the photo's Exif block.
TEST(MetaRepairTest, ToneMapPhotoConvertsInEveryLayout) {
    const Layout layouts[] = {
        {"v0, 4 bytes saved", 0, false, false, false},
        {"v1, 8 bytes saved", 1, false, false, false},
        {"64-bit sizes", 1, true, true, false},
        {"iref after iloc", 0, false, false, true},
        {"iref after iloc, v1", 1, true, false, true},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        ct::ScratchFolder folder;
        std::uint32_t toneMap = 0;
        ct::CraftedHeif heif = ct::PhotoWithToneMap(folder.Path("plain.heic"), toneMap);
        heif.irefVersion = layout.irefVersion;
        heif.irefLargeSize = layout.irefLargeSize;
        heif.metaLargeSize = layout.metaLargeSize;
        heif.irefAfterIloc = layout.irefAfterIloc;
        const std::string input = folder.Path("tmap.heic");
        ct::WriteBytes(input, heif.Build());
        EXPECT_FALSE(LibheifReadsFile(input));

        const auto outcome = ct::RunJob(input, folder.Path("out.jpg"), "jpg");
        ASSERT_EQ(outcome.notifications.size(), 2u);
        ASSERT_EQ(outcome.notifications[1].status, STATUS_SUCCEEDED) << outcome.errors;
        const auto jpeg = ct::ReadJpeg(folder.Path("out.jpg"));
        EXPECT_EQ(jpeg.width, 64);
        EXPECT_EQ(jpeg.height, 48);
        bool exif = false;
        for (const auto& marker : jpeg.markers) exif = exif || marker.code == 0xE1;
        EXPECT_TRUE(exif);
    }
}

// Only the references change: the meta box keeps its size, every byte before iref and after the
// filler is the same, and the item the references lost is still in the file.
TEST(MetaRepairTest, MendKeepsEveryOtherByte) {
    ct::ScratchFolder folder;
    std::uint32_t toneMap = 0;
    ct::CraftedHeif heif = ct::PhotoWithToneMap(folder.Path("plain.heic"), toneMap);
    heif.irefVersion = 1;
    std::uint64_t offset = 0;
    const ct::Bytes metaBox = MetaBoxOf(heif.Build(), offset);
    const auto meta = ParseMetaBox(metaBox);
    ASSERT_TRUE(meta);
    const auto mended = RepairMetaForLibheif(metaBox, *meta, offset);
    ASSERT_TRUE(mended);
    ASSERT_EQ(mended->size(), metaBox.size());
    const BoxSpan iref = *meta->iref;
    EXPECT_TRUE(std::equal(metaBox.begin(), metaBox.begin() + static_cast<long>(iref.offset),
                           mended->begin()));
    EXPECT_TRUE(std::equal(metaBox.begin() + static_cast<long>(iref.End()), metaBox.end(),
                           mended->begin() + static_cast<long>(iref.End())));

    const auto after = ParseMetaBox(*mended);
    ASSERT_TRUE(after);
    EXPECT_NE(after->Item(toneMap), nullptr);
    for (const ItemReference& reference : after->references) {
        if (reference.type == FourCc("cdsc")) {
            EXPECT_EQ(reference.to, std::vector<std::uint32_t>{heif.primary});
        }
    }
    EXPECT_EQ(after->ReferencesFrom(toneMap, FourCc("dimg")),
              std::vector<std::uint32_t>{heif.primary});
    // The bytes saved became a free box right after iref.
    const BoxSpan& filler = after->children.at(
        static_cast<std::size_t>(
            std::find_if(after->children.begin(), after->children.end(),
                         [](const BoxSpan& b) { return b.type == FourCc("iref"); }) -
            after->children.begin()) +
        1);
    EXPECT_EQ(filler.type, FourCc("free"));
    EXPECT_EQ(filler.End(), iref.End());

    // A second pass has nothing left to mend.
    EXPECT_FALSE(RepairMetaForLibheif(*mended, *after, offset));
}

// Files that are broken in other ways are left to libheif, which refuses them as before.
TEST(MetaRepairTest, BrokenReferencesAreNotMended) {
    struct Case {
        const char* name;
        void (*edit)(ct::CraftedHeif& heif, std::uint32_t toneMap);
    };
    const Case cases[] = {
        {"a target that does not exist",
         [](ct::CraftedHeif& heif, std::uint32_t) { heif.references.back().to[1] = 99; }},
        {"two images and the tone map",
         [](ct::CraftedHeif& heif, std::uint32_t toneMap) {
             heif.references.back().to = {heif.primary, heif.primary, toneMap};
         }},
        {"the tone map alone",
         [](ct::CraftedHeif& heif, std::uint32_t toneMap) {
             heif.references.back().to = {toneMap, toneMap};
         }},
        {"no room to fill: no idat, 4 bytes saved",
         [](ct::CraftedHeif& heif, std::uint32_t) {
             for (auto& item : heif.items) item.inIdat = false;
             heif.withIdat = false;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ct::ScratchFolder folder;
        std::uint32_t toneMap = 0;
        ct::CraftedHeif heif = ct::PhotoWithToneMap(folder.Path("plain.heic"), toneMap);
        c.edit(heif, toneMap);
        const std::string input = folder.Path("broken.heic");
        ct::WriteBytes(input, heif.Build());
        HeifContextPtr context(heif_context_alloc());
        HeifFileInput file;
        // The other references may be mended; this one still makes libheif refuse the file.
        EXPECT_NE(ReadHeifFile(context.get(), input, file).code, heif_error_Ok);

        const auto outcome = ct::RunJob(input, folder.Path("out.png"), "png");
        ASSERT_EQ(outcome.notifications.size(), 2u);
        EXPECT_EQ(outcome.notifications[1].status, STATUS_FAILED);
        EXPECT_NE(outcome.errors.find("Could not read HEIF file: "), std::string::npos)
            << outcome.errors;
    }
}

// A truncated iref (its last entry cut short, the boxes after it unchanged) does not parse, so
// the file goes to libheif unchanged.
TEST(MetaRepairTest, TruncatedIrefLeavesTheFileToLibheif) {
    ct::ScratchFolder folder;
    std::uint32_t toneMap = 0;
    ct::CraftedHeif heif = ct::PhotoWithToneMap(folder.Path("plain.heic"), toneMap);
    ct::Bytes file = heif.Build();
    std::uint64_t offset = 0;
    const ct::Bytes metaBox = MetaBoxOf(file, offset);
    const auto meta = ParseMetaBox(metaBox);
    ASSERT_TRUE(meta && meta->iref);
    // The last entry's count claims one target more than it holds.
    const auto entries =
        ReadChildBoxes(metaBox.data(), meta->iref->PayloadOffset() + 4, meta->iref->End());
    ASSERT_TRUE(entries);
    const std::size_t countAt = offset + entries->back().PayloadOffset() + 2;
    file[countAt + 1] = static_cast<std::uint8_t>(file[countAt + 1] + 1);
    const std::string input = folder.Path("truncated.heic");
    ct::WriteBytes(input, file);

    HeifContextPtr context(heif_context_alloc());
    HeifFileInput read;
    EXPECT_NE(ReadHeifFile(context.get(), input, read).code, heif_error_Ok);
    EXPECT_FALSE(read.meta);
    EXPECT_FALSE(read.mended);
}

// The corpus's iOS 18 photo: refused by libheif as it stands, converted to every format once
// mended, upright (irot 270 applied, 4284 x 5712).
TEST(MetaRepairTest, Ios18PhotoConvertsToEveryFormat) {
    const std::string input = ct::CorpusPath(kToneMapSample);
    EXPECT_FALSE(LibheifReadsFile(input));
    for (const std::string format : {"jpg", "png", "bmp"}) {
        SCOPED_TRACE(format);
        ct::ScratchFolder folder;
        const std::string output = folder.Path("out." + format);
        const auto outcome = ct::RunJob(input, output, format);
        ASSERT_EQ(outcome.notifications.size(), 2u);
        ASSERT_EQ(outcome.notifications[1].status, STATUS_SUCCEEDED) << outcome.errors;
        if (format == "jpg") {
            const auto jpeg = ct::ReadJpeg(output);
            EXPECT_EQ(jpeg.width, 4284);
            EXPECT_EQ(jpeg.height, 5712);
            int icc = 0;
            for (const auto& marker : jpeg.markers) {
                if (marker.code == 0xE1) {
                    EXPECT_EQ(ct::OrientationInApp1(marker.payload), 1);
                }
                icc += marker.code == 0xE2;
            }
            EXPECT_EQ(icc, 1);
        } else if (format == "png") {
            const auto png = ct::ReadPng(output);
            EXPECT_EQ(png.width, 4284);
            EXPECT_EQ(png.height, 5712);
            ASSERT_TRUE(png.icc);
            EXPECT_EQ(png.icc->size(), 536u);
        }
    }
}
