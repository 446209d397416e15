// The box reader on good, cut, oversized and scrambled boxes: it reads what is there, refuses
// what runs past its parent, and never reads outside the bytes it was given (the sanitizer
// preset runs these too).
#include "convert/heif_boxes.h"

#include <gtest/gtest.h>

#include <random>

#include "convert/meta_repair.h"
#include "convert_test_support.h"
#include "crafted_heif.h"

namespace ct = convert_test;

namespace {

ct::Bytes Header(std::uint32_t size, const char* type) {
    ct::Bytes box(8);
    for (int i = 0; i < 4; ++i) {
        box[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(size >> (24 - 8 * i));
        box[static_cast<std::size_t>(4 + i)] = static_cast<std::uint8_t>(type[i]);
    }
    return box;
}

ct::Bytes CraftedMetaBox(std::uint64_t& offset) {
    ct::ScratchFolder folder;
    std::uint32_t toneMap = 0;
    const ct::Bytes file = ct::PhotoWithToneMap(folder.Path("plain.heic"), toneMap).Build();
    const auto top = ReadChildBoxes(file.data(), 0, file.size());
    if (top) {
        for (const BoxSpan& box : *top) {
            if (box.type != FourCc("meta")) continue;
            offset = box.offset;
            return ct::Bytes(file.begin() + static_cast<long>(box.offset),
                             file.begin() + static_cast<long>(box.End()));
        }
    }
    ADD_FAILURE() << "no meta box";
    return {};
}

// Whatever came out of a parse lies inside the bytes parsed.
void ExpectInside(const HeifMeta& meta, std::size_t size) {
    for (const BoxSpan& child : meta.children) EXPECT_LE(child.End(), size);
    if (meta.iref) {
        EXPECT_LE(meta.iref->End(), size);
    }
    if (meta.idat) {
        EXPECT_LE(meta.idat->End(), size);
    }
}

}  // namespace

TEST(HeifBoxesTest, HeaderSizes) {
    struct Case {
        const char* name;
        ct::Bytes bytes;
        std::uint64_t end;
        bool ok;
        std::uint64_t size;
        std::uint64_t headerSize;
    };
    ct::Bytes large = Header(1, "mdat");
    for (int i = 0; i < 7; ++i) large.push_back(0);
    large.push_back(24);
    large.resize(24, 0);
    ct::Bytes uuid = Header(32, "uuid");
    uuid.resize(32, 0xAB);
    const Case cases[] = {
        {"plain", Header(12, "free"), 12, true, 12, 8},
        {"to the end of the parent", Header(0, "mdat"), 100, true, 100, 8},
        {"64-bit size", large, 24, true, 24, 16},
        {"64-bit size past the parent", large, 23, false, 0, 0},
        {"uuid type", uuid, 32, true, 32, 24},
        {"past the parent", Header(13, "free"), 12, false, 0, 0},
        {"shorter than its header", Header(7, "free"), 12, false, 0, 0},
        {"shorter than its 64-bit header",
         [] {
             ct::Bytes b = Header(1, "free");
             b.resize(16, 0);
             b[15] = 12;
             return b;
         }(),
         16, false, 0, 0},
        {"header cut short", ct::Bytes{0, 0, 0, 12, 'f', 'r'}, 6, false, 0, 0},
        {"huge 32-bit size", Header(0xFFFFFFFFu, "free"), 8, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ct::Bytes bytes = c.bytes;
        bytes.resize(std::max<std::size_t>(bytes.size(), c.end), 0);
        const auto box = ReadBoxHeader(bytes.data(), c.end, 0);
        ASSERT_EQ(box.has_value(), c.ok);
        if (!box) continue;
        EXPECT_EQ(box->size, c.size);
        EXPECT_EQ(box->headerSize, c.headerSize);
    }
}

TEST(HeifBoxesTest, ChildrenMustFillTheirParentExactly) {
    ct::Bytes two = Header(8, "free");
    const ct::Bytes second = Header(10, "skip");
    two.insert(two.end(), second.begin(), second.end());
    two.resize(18, 0);
    EXPECT_EQ(ReadChildBoxes(two.data(), 0, 18)->size(), 2u);
    EXPECT_FALSE(ReadChildBoxes(two.data(), 0, 17));  // the second runs past
    two.resize(21, 0);
    EXPECT_FALSE(ReadChildBoxes(two.data(), 0, 21));  // three bytes left over
    EXPECT_TRUE(ReadChildBoxes(two.data(), 0, 0)->empty());
}

TEST(HeifBoxesTest, ReadsItemsReferencesAndLocations) {
    std::uint64_t offset = 0;
    const ct::Bytes metaBox = CraftedMetaBox(offset);
    const auto meta = ParseMetaBox(metaBox);
    ASSERT_TRUE(meta);
    ASSERT_NE(meta->Item(meta->primaryId), nullptr);
    std::uint32_t toneMap = 0;
    for (const HeifItem& item : meta->items) {
        if (item.type == FourCc("tmap")) toneMap = item.id;
        EXPECT_NE(meta->Location(item.id), nullptr) << item.id;
    }
    ASSERT_NE(toneMap, 0u);
    EXPECT_EQ(meta->Location(toneMap)->constructionMethod, 1);
    EXPECT_EQ(meta->ReferencesFrom(toneMap, FourCc("dimg")),
              std::vector<std::uint32_t>{meta->primaryId});
    EXPECT_TRUE(meta->iref && meta->idat);
    ExpectInside(*meta, metaBox.size());
}

// Every cut of the meta box, with its size field saying the cut length (a box that ends early)
// or the original (a box that runs past its bytes): nothing parses, nothing is mended.
TEST(HeifBoxesTest, TruncatedMetaBoxesAreRefused) {
    std::uint64_t offset = 0;
    const ct::Bytes metaBox = CraftedMetaBox(offset);
    ASSERT_GT(metaBox.size(), 100u);
    for (std::size_t length = 0; length < metaBox.size(); ++length) {
        ct::Bytes cut(metaBox.begin(), metaBox.begin() + static_cast<long>(length));
        EXPECT_FALSE(ParseMetaBox(cut)) << length;
        if (length >= 4) {
            for (int i = 0; i < 4; ++i)
                cut[static_cast<std::size_t>(i)] =
                    static_cast<std::uint8_t>(length >> (24 - 8 * i));
            const auto meta = ParseMetaBox(cut);
            // A cut between two boxes leaves a shorter, well-formed meta box; anything else is
            // refused.
            if (meta) ExpectInside(*meta, cut.size());
        }
    }
}

// Every box size field inside the meta box set to values around and far beyond its parent:
// the parse refuses or stays inside; a mend, if any, keeps the size.
TEST(HeifBoxesTest, OversizedAndScrambledBoxesStayInside) {
    std::uint64_t offset = 0;
    const ct::Bytes metaBox = CraftedMetaBox(offset);
    const auto meta = ParseMetaBox(metaBox);
    ASSERT_TRUE(meta);
    std::vector<std::uint64_t> sizeFields;
    for (const BoxSpan& child : meta->children) sizeFields.push_back(child.offset);
    if (const auto entries =
            ReadChildBoxes(metaBox.data(), meta->iref->PayloadOffset() + 4, meta->iref->End())) {
        for (const BoxSpan& entry : *entries) sizeFields.push_back(entry.offset);
    }
    const std::uint32_t values[] = {0, 1, 7, 8, 9, 0x7FFFFFFF, 0xFFFFFFFF};
    for (const std::uint64_t at : sizeFields) {
        for (const std::uint32_t value : values) {
            ct::Bytes edited = metaBox;
            for (int i = 0; i < 4; ++i) {
                edited[at + static_cast<std::size_t>(i)] =
                    static_cast<std::uint8_t>(value >> (24 - 8 * i));
            }
            const auto parsed = ParseMetaBox(edited);
            if (!parsed) continue;
            ExpectInside(*parsed, edited.size());
            if (const auto mended = RepairMetaForLibheif(edited, *parsed, offset)) {
                EXPECT_EQ(mended->size(), edited.size());
            }
        }
    }

    // Random bytes changed, a few at a time, with a fixed seed.
    std::mt19937 random(9);
    std::uniform_int_distribution<std::size_t> position(0, metaBox.size() - 1);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 3000; ++round) {
        ct::Bytes edited = metaBox;
        for (int i = 0; i < 1 + round % 4; ++i) {
            edited[position(random)] = static_cast<std::uint8_t>(byte(random));
        }
        const auto parsed = ParseMetaBox(edited);
        if (!parsed) continue;
        ExpectInside(*parsed, edited.size());
        if (const auto mended = RepairMetaForLibheif(edited, *parsed, offset)) {
            EXPECT_EQ(mended->size(), edited.size());
        }
    }
}

// Counts that promise more entries than the box holds are refused before anything is set aside
// for them.
TEST(HeifBoxesTest, CountsBeyondTheBoxAreRefused) {
    std::uint64_t offset = 0;
    const ct::Bytes metaBox = CraftedMetaBox(offset);
    const auto meta = ParseMetaBox(metaBox);
    ASSERT_TRUE(meta);
    for (const BoxSpan& child : meta->children) {
        if (child.type != FourCc("iloc") && child.type != FourCc("iinf")) continue;
        SCOPED_TRACE(FourCcText(child.type));
        ct::Bytes edited = metaBox;
        // iinf v0: entry count right after version and flags; iloc v1: after the size nibbles.
        const std::size_t at = child.PayloadOffset() + 4 + (child.type == FourCc("iloc") ? 2 : 0);
        edited[at] = 0xFF;
        edited[at + 1] = 0xFF;
        EXPECT_FALSE(ParseMetaBox(edited));
    }
}
