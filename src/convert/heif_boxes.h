// A small reader of the box structure of a HEIF file: the top-level boxes and, inside the `meta`
// box, the items, their references and locations and the grid descriptions. It reads what the
// engine needs to judge a file before libheif decodes it, and nothing more.
//
// Every length is checked against its parent box before it is used. A meta box that does not
// parse cleanly gives no layout at all: the engine then leaves the file to libheif as it is.
//
// Threads: plain functions on caller-owned data; safe to use from several jobs at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// A four-character box or item type, as its big-endian 32-bit value.
constexpr std::uint32_t FourCc(const char (&text)[5]) {
    return std::uint32_t{static_cast<unsigned char>(text[0])} << 24 |
           std::uint32_t{static_cast<unsigned char>(text[1])} << 16 |
           std::uint32_t{static_cast<unsigned char>(text[2])} << 8 |
           std::uint32_t{static_cast<unsigned char>(text[3])};
}
std::string FourCcText(std::uint32_t type);

// Size, type, 64-bit size: the most a header needs to say how long its box is.
constexpr std::uint64_t kLongestBoxHeader = 16;

// Where one box lies, relative to the bytes it was read from.
struct BoxSpan {
    std::uint32_t type = 0;
    std::uint64_t offset = 0;      // first byte of the box header
    std::uint64_t headerSize = 0;  // 8, 16 with a 64-bit size, 16 more for a "uuid" type
    std::uint64_t size = 0;        // the whole box, header included

    std::uint64_t PayloadOffset() const { return offset + headerSize; }
    std::uint64_t End() const { return offset + size; }
};

// The header of the box at `offset` in bytes [0, end) of `data`; none when it is shorter than a
// header, or says it runs past `end` or is shorter than its own header. A size of 0 means "to
// the end of the parent".
std::optional<BoxSpan> ReadBoxHeader(const std::uint8_t* data, std::uint64_t end,
                                     std::uint64_t offset);
// The same for a header read apart from its box: `header` holds the `available` bytes found at
// `offset` (up to kLongestBoxHeader), and the box must end by `parentEnd`.
std::optional<BoxSpan> ParseBoxHeader(const std::uint8_t* header, std::uint64_t available,
                                      std::uint64_t offset, std::uint64_t parentEnd);

// The boxes that exactly fill [begin, end) of `data`, in order; none when they do not.
std::optional<std::vector<BoxSpan>> ReadChildBoxes(const std::uint8_t* data, std::uint64_t begin,
                                                   std::uint64_t end);

struct HeifItem {
    std::uint32_t id = 0;
    std::uint32_t type = 0;  // 0 for the old entries (versions 0 and 1) that carry no type
    bool hidden = false;
};

struct ItemReference {
    std::uint32_t type = 0;  // "dimg", "auxl", "cdsc", "thmb", ...
    std::uint32_t from = 0;
    std::vector<std::uint32_t> to;
};

struct ItemExtent {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;  // 0: to the end of the file (or of `idat`)
};

struct ItemLocation {
    std::uint32_t id = 0;
    int constructionMethod = 0;  // 0: file offsets, 1: inside `idat`, 2: inside another item
    std::uint16_t dataReference = 0;
    std::uint64_t baseOffset = 0;
    std::vector<ItemExtent> extents;
};

// One box of `ipco`, with what the engine reads from the ones it knows.
struct ItemProperty {
    BoxSpan box;                          // relative to the meta box
    std::uint32_t width = 0, height = 0;  // `ispe`
    int bitsPerChannel = 0;               // `pixi` (first channel) or `hvcC` (luma)
};

struct PropertyAssociation {
    std::uint32_t item = 0;
    std::vector<std::uint16_t> values;  // as stored: essential bit and 1-based property index
    bool wide = false;                  // 15-bit indexes (ipma flag 1)
};

// The parts of a `meta` box the engine reads. Offsets are relative to the meta box's first
// byte.
struct HeifMeta {
    std::uint32_t primaryId = 0;
    std::vector<HeifItem> items;
    std::vector<ItemReference> references;
    std::vector<ItemLocation> locations;
    std::optional<BoxSpan> iref;
    int irefVersion = 0;
    std::optional<BoxSpan> idat;
    std::vector<BoxSpan> children;         // the meta box's own boxes, in order
    std::vector<ItemProperty> properties;  // `ipco`'s boxes; property index n is [n - 1]
    std::vector<PropertyAssociation> associations;

    // Look-ups by item id, filled by ParseMetaBox (hostile files hold many thousands of items).
    std::map<std::uint32_t, std::size_t> itemIndex;
    std::map<std::uint32_t, std::size_t> locationIndex;
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::size_t> referenceIndex;  // from, type

    const HeifItem* Item(std::uint32_t id) const;
    const ItemLocation* Location(std::uint32_t id) const;
    // The targets of the first reference of `type` from `from`; empty when there is none.
    std::vector<std::uint32_t> ReferencesFrom(std::uint32_t from, std::uint32_t type) const;
    // The properties associated with an item, in association order.
    std::vector<const ItemProperty*> PropertiesOf(std::uint32_t item) const;
};

// Parses a whole `meta` box (header included). None when any part of it that is read here is
// malformed: a length past its parent, a count the box cannot hold, an unknown version.
std::optional<HeifMeta> ParseMetaBox(const std::vector<std::uint8_t>& metaBox);
