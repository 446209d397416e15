/*
 * Parses one HEIF meta box, held whole in a buffer, into a HeifMeta. ParseMetaBox checks the box
 * header and version, splits the payload with ReadChildBoxes, and hands pitm, iinf, iref, iloc and
 * iprp to their parsers. Those parsers fill the item, reference, location, property and
 * association lists and the id-to-position maps that the look-ups use. Every read goes through
 * ByteReader, whose failure is sticky, and a malformed structure makes the whole parse return
 * none.
 */
#include "convert/heif_boxes.h"

#include <algorithm>

namespace {

// Box header pieces: the size and type words, the 64-bit size used when the size field is 1, and a
// 'uuid' box's 16-byte user type.
constexpr std::uint64_t kPlainHeaderBytes = 8;
constexpr std::uint64_t kLargeSizeBytes = 8;
constexpr std::uint64_t kExtendedTypeBytes = 16;

// Sequential big-endian reads inside [position, end) of a buffer. A read past the end fails and
// every later read fails too, so a parser checks Ok() once after a group of reads.
class ByteReader {
  public:
    // Positions are absolute offsets into data, so BoxSpan offsets work directly; begin must not
    // exceed end, because the remaining count is end minus position.
    ByteReader(const std::uint8_t* data, std::uint64_t begin, std::uint64_t end)
        : data_(data), position_(begin), end_(end) {}

    // Big-endian: bytes 01 02 give 0x0102. A 0-byte read returns 0 and moves nothing, so absent
    // iloc fields read as zero; the bound is tested as end minus position, which cannot overflow.
    std::uint64_t Read(unsigned bytes) {
        if (!ok_ || bytes > 8 || end_ - position_ < bytes) {
            ok_ = false;
            return 0;
        }
        std::uint64_t value = 0;
        for (unsigned i = 0; i < bytes; ++i) value = value << 8 | data_[position_ + i];
        position_ += bytes;
        return value;
    }
    std::uint8_t U8() { return static_cast<std::uint8_t>(Read(1)); }
    std::uint16_t U16() { return static_cast<std::uint16_t>(Read(2)); }
    std::uint32_t U32() { return static_cast<std::uint32_t>(Read(4)); }
    // Skips a zero-terminated string; fails when the terminator is missing.
    void SkipString() {
        while (ok_ && position_ < end_ && data_[position_] != 0) ++position_;
        if (position_ >= end_) ok_ = false;
        if (ok_) ++position_;
    }
    bool Ok() const { return ok_; }
    // False after any failed read or while bytes are left; parsers use it to refuse trailing
    // bytes.
    bool AtEnd() const { return ok_ && position_ == end_; }
    std::uint64_t Position() const { return position_; }
    std::uint64_t Remaining() const { return ok_ ? end_ - position_ : 0; }

  private:
    const std::uint8_t* data_;
    std::uint64_t position_;
    std::uint64_t end_;
    bool ok_ = true;
};

struct FullBoxHeader {
    int version = 0;
    std::uint32_t flags = 0;
};

// 0x01000001 gives version 1 and flags 1. A failed read gives version 0 and flags 0, and the
// reader stays failed for the caller's Ok() check.
FullBoxHeader ReadFullBoxHeader(ByteReader& reader) {
    const std::uint32_t word = reader.U32();
    return FullBoxHeader{static_cast<int>(word >> 24), word & 0xFFFFFFu};
}

// The primary id is 16 bits in version 0 and 32 bits otherwise; the version is judged only after
// the read, and bytes after the id are ignored.
bool ParsePitm(const std::uint8_t* data, const BoxSpan& box, HeifMeta& meta) {
    ByteReader reader(data, box.PayloadOffset(), box.End());
    const FullBoxHeader header = ReadFullBoxHeader(reader);
    meta.primaryId = header.version == 0 ? reader.U16() : reader.U32();
    return reader.Ok() && header.version <= 1;
}

// Versions 0 and 1 carry no item type, so it stays 0. Version 2 has a 16-bit id and version 3 a
// 32-bit one, each followed by the type and a skipped name. Later fields are ignored, and version
// 4 and up are refused.
bool ParseInfe(const std::uint8_t* data, const BoxSpan& box, HeifItem& item) {
    ByteReader reader(data, box.PayloadOffset(), box.End());
    const FullBoxHeader header = ReadFullBoxHeader(reader);
    item.hidden = (header.flags & 1) != 0;
    if (header.version <= 1) {
        item.id = reader.U16();
        reader.U16();  // protection index
        item.type = 0;
    } else if (header.version <= 3) {
        item.id = header.version == 2 ? reader.U16() : reader.U32();
        reader.U16();  // protection index
        item.type = reader.U32();
        reader.SkipString();  // item name
    } else {
        return false;
    }
    return reader.Ok();
}

bool ParseIinf(const std::uint8_t* data, const BoxSpan& box, HeifMeta& meta) {
    ByteReader reader(data, box.PayloadOffset(), box.End());
    const FullBoxHeader header = ReadFullBoxHeader(reader);
    const std::uint32_t count = header.version == 0 ? reader.U16() : reader.U32();
    if (!reader.Ok() || header.version > 1) return false;
    const auto entries = ReadChildBoxes(data, reader.Position(), box.End());
    // The payload must be exactly count boxes, all of them infe; any disagreement refuses the
    // whole list.
    if (!entries || entries->size() != count) return false;
    for (const BoxSpan& entry : *entries) {
        if (entry.type != FourCc("infe")) return false;
        HeifItem item;
        if (!ParseInfe(data, entry, item)) return false;
        // The position is taken before push_back, so it is the new item's position; a repeated id
        // is refused.
        if (!meta.itemIndex.emplace(item.id, meta.items.size()).second) return false;
        meta.items.push_back(item);
    }
    return true;
}

// Each child box is one reference, and its box type is the reference type. It holds a source id, a
// 16-bit count and the target ids; ids are 16 bits in version 0 and 32 bits in version 1.
bool ParseIref(const std::uint8_t* data, const BoxSpan& box, HeifMeta& meta) {
    ByteReader reader(data, box.PayloadOffset(), box.End());
    const FullBoxHeader header = ReadFullBoxHeader(reader);
    if (!reader.Ok() || header.version > 1) return false;
    const unsigned idBytes = header.version == 0 ? 2 : 4;
    const auto entries = ReadChildBoxes(data, reader.Position(), box.End());
    if (!entries) return false;
    for (const BoxSpan& entry : *entries) {
        ByteReader fields(data, entry.PayloadOffset(), entry.End());
        ItemReference reference;
        reference.type = entry.type;
        reference.from = static_cast<std::uint32_t>(fields.Read(idBytes));
        const std::uint16_t count = fields.U16();
        // The count must fill the entry exactly: libheif reads the ids one after the other and
        // would take any rest for the next entry.
        if (!fields.Ok() || fields.Remaining() != std::uint64_t{count} * idBytes) return false;
        reference.to.reserve(count);
        for (unsigned i = 0; i < count; ++i) {
            reference.to.push_back(static_cast<std::uint32_t>(fields.Read(idBytes)));
        }
        // libheif takes the first reference of a type from an item; so does the look-up.
        meta.referenceIndex.emplace(std::make_pair(reference.from, reference.type),
                                    meta.references.size());
        meta.references.push_back(std::move(reference));
    }
    // ParseMetaBox tests this recorded span to refuse a second iref.
    meta.iref = box;
    meta.irefVersion = header.version;
    return true;
}

// iloc field widths in bytes; 0 means the field is absent and reads as 0.
bool IsFieldSize(unsigned bytes) {
    return bytes == 0 || bytes == 4 || bytes == 8;
}

bool ParseIloc(const std::uint8_t* data, const BoxSpan& box, HeifMeta& meta) {
    ByteReader reader(data, box.PayloadOffset(), box.End());
    const FullBoxHeader header = ReadFullBoxHeader(reader);
    // Size nibbles, high to low: offset, length, base offset, then index size from version 1 on;
    // 0x4400 gives 4, 4, 0 and 0.
    const std::uint16_t sizes = reader.U16();
    const unsigned offsetSize = sizes >> 12;
    const unsigned lengthSize = sizes >> 8 & 0xF;
    const unsigned baseOffsetSize = sizes >> 4 & 0xF;
    const unsigned indexSize = header.version >= 1 ? (sizes & 0xF) : 0;
    if (!reader.Ok() || header.version > 2 || !IsFieldSize(offsetSize) ||
        !IsFieldSize(lengthSize) || !IsFieldSize(baseOffsetSize) || !IsFieldSize(indexSize)) {
        return false;
    }
    const std::uint32_t count = header.version < 2 ? reader.U16() : reader.U32();
    // Each item takes at least 6 bytes; a count the box cannot hold is refused before any
    // memory is set aside for it.
    if (!reader.Ok() || count > reader.Remaining() / 6) return false;
    meta.locations.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        ItemLocation location;
        location.id = header.version < 2 ? reader.U16() : reader.U32();
        // From version 1 on, the low nibble of this 16-bit field is the construction method;
        // values above 2 are refused below.
        if (header.version >= 1) location.constructionMethod = reader.U16() & 0xF;
        location.dataReference = reader.U16();
        location.baseOffset = reader.Read(baseOffsetSize);
        const std::uint16_t extents = reader.U16();
        // Bytes per extent: with index 0, offset 4 and length 4 it is 8, so 3 extents need 24
        // bytes left. A count the box cannot hold is refused before any extent is stored.
        const std::uint64_t extentBytes = indexSize + offsetSize + lengthSize;
        if (!reader.Ok() || location.constructionMethod > 2 ||
            std::uint64_t{extents} * extentBytes > reader.Remaining()) {
            return false;
        }
        for (unsigned e = 0; e < extents; ++e) {
            reader.Read(indexSize);
            ItemExtent extent;
            extent.offset = reader.Read(offsetSize);
            extent.length = reader.Read(lengthSize);
            location.extents.push_back(extent);
        }
        if (!reader.Ok() ||
            !meta.locationIndex.emplace(location.id, meta.locations.size()).second) {
            return false;
        }
        meta.locations.push_back(std::move(location));
    }
    // Bytes left after the last item make the box invalid.
    return reader.AtEnd();
}

// The ispe size, pixi depth or hvcC luma depth of a property box; other boxes are kept as spans.
bool ParseProperty(const std::uint8_t* data, const BoxSpan& box, ItemProperty& property) {
    // Every property box is kept, parsed or not, so positions in properties follow the box order
    // in ipco.
    property.box = box;
    ByteReader reader(data, box.PayloadOffset(), box.End());
    if (box.type == FourCc("ispe")) {
        ReadFullBoxHeader(reader);
        property.width = reader.U32();
        property.height = reader.U32();
        return reader.Ok();
    }
    if (box.type == FourCc("pixi")) {
        ReadFullBoxHeader(reader);
        // Only the first channel's depth is kept; a channel count of 0 leaves the depth as it was.
        if (reader.U8() > 0) property.bitsPerChannel = reader.U8();
        return reader.Ok();
    }
    if (box.type == FourCc("hvcC")) {
        // HEVCDecoderConfigurationRecord: bitDepthLumaMinus8 is the low bits of byte 17.
        constexpr unsigned kLumaDepthByte = 17;
        // A payload of 17 bytes or fewer leaves the depth as it was; a byte 17 of 0xFA gives 8 + 2
        // = 10 bits.
        if (box.End() - box.PayloadOffset() > kLumaDepthByte) {
            property.bitsPerChannel = 8 + (data[box.PayloadOffset() + kLumaDepthByte] & 7);
        }
    }
    return true;
}

// ipco properties are appended in box order, which gives the 1-based indexes that ipma values
// name; children other than ipco and ipma are skipped.
bool ParseIprp(const std::uint8_t* data, const BoxSpan& box, HeifMeta& meta) {
    const auto children = ReadChildBoxes(data, box.PayloadOffset(), box.End());
    if (!children) return false;
    bool sawIpco = false;
    for (const BoxSpan& child : *children) {
        if (child.type == FourCc("ipco")) {
            if (sawIpco) return false;
            sawIpco = true;
            const auto properties = ReadChildBoxes(data, child.PayloadOffset(), child.End());
            if (!properties) return false;
            for (const BoxSpan& propertyBox : *properties) {
                ItemProperty property;
                if (!ParseProperty(data, propertyBox, property)) return false;
                meta.properties.push_back(property);
            }
        } else if (child.type == FourCc("ipma")) {
            // Each entry holds an item id (16 bits in version 0, 32 in version 1) and a count
            // byte. That many values follow, 2 bytes each when flag bit 0 is set and 1 byte
            // otherwise; every ipma's entries join one list.
            ByteReader reader(data, child.PayloadOffset(), child.End());
            const FullBoxHeader header = ReadFullBoxHeader(reader);
            const std::uint32_t count = reader.U32();
            // Each entry takes at least 3 bytes.
            if (!reader.Ok() || header.version > 1 || count > reader.Remaining() / 3) return false;
            for (std::uint32_t i = 0; i < count; ++i) {
                PropertyAssociation association;
                association.item = header.version == 0 ? reader.U16() : reader.U32();
                association.wide = (header.flags & 1) != 0;
                const std::uint8_t values = reader.U8();
                for (unsigned v = 0; v < values; ++v) {
                    association.values.push_back(association.wide ? reader.U16() : reader.U8());
                }
                if (!reader.Ok()) return false;
                meta.associations.push_back(std::move(association));
            }
            if (!reader.AtEnd()) return false;
        }
    }
    return true;
}

}  // namespace

// Bytes outside printable ASCII show as '?', so 0x6D657461 reads meta and a zero byte reads ?.
std::string FourCcText(std::uint32_t type) {
    std::string text(4, ' ');
    for (int i = 0; i < 4; ++i) {
        const char c = static_cast<char>(type >> (24 - 8 * i));
        text[static_cast<std::size_t>(i)] = c >= 0x20 && c < 0x7F ? c : '?';
    }
    return text;
}

// Gives ParseBoxHeader at most kLongestBoxHeader bytes, fewer near end; an offset equal to end
// leaves no bytes and fails.
std::optional<BoxSpan> ReadBoxHeader(const std::uint8_t* data, std::uint64_t end,
                                     std::uint64_t offset) {
    if (offset > end) return std::nullopt;
    const std::uint64_t available = std::min<std::uint64_t>(end - offset, kLongestBoxHeader);
    return ParseBoxHeader(data + offset, available, offset, end);
}

// header points at the box's first byte, while offset and parentEnd are absolute. Size 1 means a
// 64-bit size follows the type, and size 0 means the box runs to parentEnd. Size 0x18 with type
// ftyp at offset 0 gives headerSize 8 and End 24.
std::optional<BoxSpan> ParseBoxHeader(const std::uint8_t* header, std::uint64_t available,
                                      std::uint64_t offset, std::uint64_t parentEnd) {
    if (offset > parentEnd || available < kPlainHeaderBytes) return std::nullopt;
    ByteReader reader(header, 0, available);
    BoxSpan box;
    box.offset = offset;
    std::uint64_t size = reader.U32();
    box.type = reader.U32();
    box.headerSize = kPlainHeaderBytes;
    if (size == 1) {
        size = reader.Read(kLargeSizeBytes);
        box.headerSize += kLargeSizeBytes;
    } else if (size == 0) {
        size = parentEnd - offset;
    }
    if (box.type == FourCc("uuid")) box.headerSize += kExtendedTypeBytes;
    // The uuid bytes are not read, but requiring size of at least headerSize keeps them inside the
    // box. A largesize cut off by available fails the reader.
    if (!reader.Ok() || size < box.headerSize || size > parentEnd - offset) return std::nullopt;
    box.size = size;
    return box;
}

// One bad header refuses the whole range. A size is never below its 8-byte header, so the offset
// always advances; an empty range gives an empty list, not none.
std::optional<std::vector<BoxSpan>> ReadChildBoxes(const std::uint8_t* data, std::uint64_t begin,
                                                   std::uint64_t end) {
    std::vector<BoxSpan> boxes;
    for (std::uint64_t offset = begin; offset < end;) {
        const auto box = ReadBoxHeader(data, end, offset);
        if (!box) return std::nullopt;
        boxes.push_back(*box);
        offset = box->End();
    }
    return boxes;
}

// Found through the map built while parsing; nullptr for an unknown id, and the pointer holds only
// while items is unchanged.
const HeifItem* HeifMeta::Item(std::uint32_t id) const {
    const auto found = itemIndex.find(id);
    return found == itemIndex.end() ? nullptr : &items[found->second];
}

const ItemLocation* HeifMeta::Location(std::uint32_t id) const {
    const auto found = locationIndex.find(id);
    return found == locationIndex.end() ? nullptr : &locations[found->second];
}

// Only the first reference of that type from the item counts; its targets are returned as a copy,
// and the result is empty when there is none.
std::vector<std::uint32_t> HeifMeta::ReferencesFrom(std::uint32_t from, std::uint32_t type) const {
    const auto found = referenceIndex.find(std::make_pair(from, type));
    return found == referenceIndex.end() ? std::vector<std::uint32_t>{}
                                         : references[found->second].to;
}

// Every entry for the item adds its values in order. Masking the top bit leaves a 1-based index:
// narrow 0x83 gives index 3, which is properties[2]. Index 0 or an index past the end is skipped.
std::vector<const ItemProperty*> HeifMeta::PropertiesOf(std::uint32_t item) const {
    std::vector<const ItemProperty*> found;
    for (const PropertyAssociation& association : associations) {
        if (association.item != item) continue;
        for (const std::uint16_t value : association.values) {
            const unsigned index = association.wide ? (value & 0x7FFFu) : (value & 0x7Fu);
            if (index >= 1 && index <= properties.size()) found.push_back(&properties[index - 1]);
        }
    }
    return found;
}

// The buffer must be exactly one version-0 meta box; every span in the result counts from its
// first byte.
std::optional<HeifMeta> ParseMetaBox(const std::vector<std::uint8_t>& metaBox) {
    const std::uint8_t* data = metaBox.data();
    const auto box = ReadBoxHeader(data, metaBox.size(), 0);
    if (!box || box->type != FourCc("meta") || box->size != metaBox.size()) return std::nullopt;
    ByteReader reader(data, box->PayloadOffset(), box->End());
    const FullBoxHeader header = ReadFullBoxHeader(reader);
    if (!reader.Ok() || header.version != 0) return std::nullopt;
    auto children = ReadChildBoxes(data, reader.Position(), box->End());
    if (!children) return std::nullopt;

    HeifMeta meta;
    meta.children = *children;
    bool sawIinf = false;
    bool sawIloc = false;
    bool sawIprp = false;
    for (const BoxSpan& child : meta.children) {
        bool ok = true;
        const bool repeated = (child.type == FourCc("iinf") && sawIinf) ||
                              (child.type == FourCc("iref") && meta.iref) ||
                              (child.type == FourCc("iloc") && sawIloc) ||
                              (child.type == FourCc("iprp") && sawIprp) ||
                              (child.type == FourCc("idat") && meta.idat);
        if (repeated) return std::nullopt;  // which one libheif takes is its own affair
        if (child.type == FourCc("pitm")) {
            ok = ParsePitm(data, child, meta);
        } else if (child.type == FourCc("iinf")) {
            ok = ParseIinf(data, child, meta);
            sawIinf = true;
        } else if (child.type == FourCc("iref")) {
            ok = ParseIref(data, child, meta);
        } else if (child.type == FourCc("iloc")) {
            ok = ParseIloc(data, child, meta);
            sawIloc = true;
        } else if (child.type == FourCc("iprp")) {
            ok = ParseIprp(data, child, meta);
            sawIprp = true;
        } else if (child.type == FourCc("idat")) {
            meta.idat = child;
        }
        if (!ok) return std::nullopt;
    }
    // iinf is required; the other children may be absent.
    if (!sawIinf) return std::nullopt;
    return meta;
}
