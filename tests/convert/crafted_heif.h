// HEIF files put together item by item for tests: a file made by libheif's encoder is taken
// apart (its coded items, properties and references kept), items and references are added or
// changed, and the file is written anew with the box layout a test asks for (iref version,
// 64-bit sizes, box order). Item data lands in `idat` or `mdat` with correct offsets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "convert_test_support.h"

namespace convert_test {

struct CraftedItem {
    std::uint32_t id = 0;
    std::string type;  // four characters
    bool hidden = false;
    Bytes data;
    bool inIdat = false;  // else in mdat
    // Its ipma associations as stored (essential bit, 1-based index into ipco).
    std::vector<std::uint16_t> properties;
};

struct CraftedReference {
    std::string type;
    std::uint32_t from = 0;
    std::vector<std::uint32_t> to;
};

struct CraftedHeif {
    Bytes ftyp;  // whole boxes, copied from the encoded file
    Bytes hdlr;
    Bytes ipco;  // whole box; ipma is written from the items' properties
    bool wideProperties = false;
    std::uint32_t primary = 0;
    std::vector<CraftedItem> items;
    std::vector<CraftedReference> references;

    int irefVersion = 0;
    bool irefLargeSize = false;  // a 64-bit size in the iref header
    bool metaLargeSize = false;
    bool irefAfterIloc = false;
    bool withIdat = true;  // an idat box even when no item lies in it

    // Takes an encoded file apart; fails the test when it does not parse.
    static CraftedHeif From(const Bytes& file);
    Bytes Build() const;

    CraftedItem* Item(std::uint32_t id);
    std::uint32_t NextId() const;
};

// A small photo made with libheif's encoder (with an Exif block), taken apart, plus the items of
// a current phone photo: a tone-map item (`tmap`) deriving from the picture, an XMP item, and
// `cdsc` references of the Exif and XMP items to the picture and the tone map at once.
// `toneMapId` receives the tone map's item id.
CraftedHeif PhotoWithToneMap(const std::string& scratchPath, std::uint32_t& toneMapId);

}  // namespace convert_test
