/*
 * Takes a HEIF file made by libheif's encoder apart into a CraftedHeif and writes such a value
 * back out as a new file. From walks the top-level boxes, copies ftyp, hdlr and ipco whole, and
 * turns each item's info, ipma associations and iloc extents into CraftedItem values and its iref
 * entries into references. Build writes a meta box (hdlr, pitm, iinf, optional iref, iprp, idat,
 * iloc), then one mdat holding the non-idat item data in item order. PhotoWithToneMap uses both to
 * add a tone-map item and an XMP item to an encoded photo.
 */
#include "crafted_heif.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "convert/heif_boxes.h"

namespace convert_test {

namespace {

// Appends the low `bytes` bytes of value big-endian, most significant first; for example, Put(out,
// 0x0102, 2) appends 0x01 then 0x02, and any higher bits are dropped.
void Put(Bytes& out, std::uint64_t value, unsigned bytes) {
    for (unsigned i = bytes; i-- > 0;) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void PutType(Bytes& out, const std::string& type) {
    out.insert(out.end(), type.begin(), type.end());
}

// A plain box's 32-bit size counts its 8-byte header. The large form writes size 1, then a 64-bit
// size that counts a 16-byte header, so a 10-byte payload gives 26.
Bytes Box(const std::string& type, const Bytes& payload, bool largeSize = false) {
    Bytes box;
    if (largeSize) {
        Put(box, 1, 4);
        PutType(box, type);
        Put(box, 16 + payload.size(), 8);
    } else {
        Put(box, 8 + payload.size(), 4);
        PutType(box, type);
    }
    box.insert(box.end(), payload.begin(), payload.end());
    return box;
}

Bytes FullBox(const std::string& type, int version, std::uint32_t flags, const Bytes& payload,
              bool largeSize = false) {
    Bytes body;
    // Version fills the top byte and flags the low 24 bits of the full-box word.
    Put(body, static_cast<std::uint32_t>(version) << 24 | flags, 4);
    body.insert(body.end(), payload.begin(), payload.end());
    return Box(type, body, largeSize);
}

void Append(Bytes& out, const Bytes& more) {
    out.insert(out.end(), more.begin(), more.end());
}

Bytes Slice(const Bytes& bytes, std::uint64_t offset, std::uint64_t length) {
    // There are no bounds checks here; callers pass spans that the box reader already placed
    // inside `bytes`.
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                 bytes.begin() + static_cast<std::ptrdiff_t>(offset + length));
}

}  // namespace

CraftedItem* CraftedHeif::Item(std::uint32_t id) {
    for (auto& item : items) {
        if (item.id == id) return &item;
    }
    return nullptr;
}

// Returns 1 for an empty list, otherwise one past the largest id, so gaps between ids are never
// reused.
std::uint32_t CraftedHeif::NextId() const {
    std::uint32_t next = 1;
    for (const auto& item : items) next = std::max(next, item.id + 1);
    return next;
}

CraftedHeif CraftedHeif::From(const Bytes& file) {
    CraftedHeif heif;
    const auto top = ReadChildBoxes(file.data(), 0, file.size());
    EXPECT_TRUE(top);
    // A file that does not parse has already failed the test; the partly filled value is returned
    // so the caller can go on.
    if (!top) return heif;
    for (const BoxSpan& box : *top) {
        if (box.type == FourCc("ftyp")) heif.ftyp = Slice(file, box.offset, box.size);
        if (box.type != FourCc("meta")) continue;
        const Bytes metaBox = Slice(file, box.offset, box.size);
        const auto meta = ParseMetaBox(metaBox);
        EXPECT_TRUE(meta);
        if (!meta) return heif;
        for (const BoxSpan& child : meta->children) {
            if (child.type == FourCc("hdlr")) heif.hdlr = Slice(metaBox, child.offset, child.size);
        }
        for (const ItemProperty& property : meta->properties) {
            // ipco is the parent of the first property box: its 8-byte header comes just before.
            if (heif.ipco.empty()) {
                const std::uint64_t ipcoOffset = property.box.offset - 8;
                // Checks that the 8 bytes before the first property really are an ipco header
                // before copying that box whole.
                const auto ipco = ReadBoxHeader(metaBox.data(), metaBox.size(), ipcoOffset);
                EXPECT_TRUE(ipco && ipco->type == FourCc("ipco"));
                if (ipco) heif.ipco = Slice(metaBox, ipco->offset, ipco->size);
            }
        }
        heif.primary = meta->primaryId;
        for (const HeifItem& item : meta->items) {
            CraftedItem crafted;
            crafted.id = item.id;
            crafted.type = FourCcText(item.type);
            crafted.hidden = item.hidden;
            for (const PropertyAssociation& association : meta->associations) {
                // When several associations name the item, the last one wins. wideProperties ends
                // up with the width of the last association seen, and Build writes that single
                // width for every item.
                if (association.item != item.id) continue;
                crafted.properties = association.values;
                heif.wideProperties = association.wide;
            }
            if (const ItemLocation* location = meta->Location(item.id)) {
                for (const ItemExtent& extent : location->extents) {
                    const std::uint64_t start = location->baseOffset + extent.offset;
                    // Construction method 1 counts offsets from the idat payload inside the meta
                    // box; otherwise they are absolute file offsets. Extents are concatenated, so
                    // Build can store each item as one extent.
                    if (location->constructionMethod == 1) {
                        Append(crafted.data,
                               Slice(metaBox, meta->idat->PayloadOffset() + start, extent.length));
                        crafted.inIdat = true;
                    } else {
                        Append(crafted.data, Slice(file, start, extent.length));
                    }
                }
            }
            heif.items.push_back(crafted);
        }
        for (const ItemReference& reference : meta->references) {
            heif.references.push_back({FourCcText(reference.type), reference.from, reference.to});
        }
    }
    return heif;
}

Bytes CraftedHeif::Build() const {
    Bytes pitm;
    Put(pitm, primary, 2);

    Bytes iinf;
    Put(iinf, items.size(), 2);
    for (const auto& item : items) {
        Bytes infe;
        // infe version 2: a 16-bit id, a protection index of 0, a four-character type and then the
        // name. Flag 1 marks the item hidden.
        Put(infe, item.id, 2);
        Put(infe, 0, 2);
        PutType(infe, item.type);
        infe.push_back(0);  // empty name
        // A mime item also needs a content type after its name.
        if (item.type == "mime") {
            const std::string contentType = "application/rdf+xml";
            infe.insert(infe.end(), contentType.begin(), contentType.end());
            infe.push_back(0);
        }
        Append(iinf, FullBox("infe", 2, item.hidden ? 1 : 0, infe));
    }

    Bytes irefBody;
    // iref version 0 uses 16-bit item ids; any other version uses 32-bit ids.
    const unsigned idBytes = irefVersion == 0 ? 2 : 4;
    for (const auto& reference : references) {
        Bytes entry;
        Put(entry, reference.from, idBytes);
        Put(entry, reference.to.size(), 2);
        for (const auto target : reference.to) Put(entry, target, idBytes);
        Append(irefBody, Box(reference.type, entry));
    }

    Bytes idat;
    Bytes mdat;
    // Data is appended in item order, and iloc below advances its offsets in the same order, so
    // each offset matches where the data lands.
    for (const auto& item : items) Append(item.inIdat ? idat : mdat, item.data);

    // The iloc box has fixed field sizes, so the meta box's size does not depend on the offsets
    // written into it: measure once with zeros, then write the real offsets.
    auto metaWith = [&](std::uint64_t mdatPayloadStart) {
        Bytes iloc;
        Put(iloc, 4 << 12 | 4 << 8, 2);  // offset size 4, length size 4, no base offset
        Put(iloc, items.size(), 2);
        // idat offsets are relative to the idat payload; mdat offsets are absolute, starting at
        // mdatPayloadStart.
        std::uint64_t idatAt = 0;
        std::uint64_t mdatAt = mdatPayloadStart;
        for (const auto& item : items) {
            Put(iloc, item.id, 2);
            Put(iloc, item.inIdat ? 1 : 0, 2);  // construction method
            Put(iloc, 0, 2);                    // data reference: this file
            Put(iloc, 1, 2);                    // one extent
            std::uint64_t& at = item.inIdat ? idatAt : mdatAt;
            Put(iloc, at, 4);
            Put(iloc, item.data.size(), 4);
            at += item.data.size();
        }
        const Bytes ilocBox = FullBox("iloc", 1, 0, iloc);
        const Bytes irefBox = FullBox("iref", irefVersion, 0, irefBody, irefLargeSize);

        Bytes children = hdlr;
        Append(children, FullBox("pitm", 0, 0, pitm));
        Append(children, FullBox("iinf", 0, 0, iinf));
        // With no references no iref is written; otherwise it goes before iprp or after iloc, as
        // irefAfterIloc asks.
        if (!references.empty() && !irefAfterIloc) Append(children, irefBox);
        Bytes ipma;
        // ipma version 0 with a 32-bit entry count and 16-bit item ids; flag 1 widens each
        // association to 2 bytes.
        Put(ipma, items.size(), 4);
        for (const auto& item : items) {
            Put(ipma, item.id, 2);
            Put(ipma, item.properties.size(), 1);
            for (const auto value : item.properties) Put(ipma, value, wideProperties ? 2 : 1);
        }
        Bytes iprpBody = ipco;
        Append(iprpBody, FullBox("ipma", 0, wideProperties ? 1 : 0, ipma));
        Append(children, Box("iprp", iprpBody));
        if (withIdat || !idat.empty()) Append(children, Box("idat", idat));
        Append(children, ilocBox);
        if (!references.empty() && irefAfterIloc) Append(children, irefBox);
        return FullBox("meta", 0, 0, children, metaLargeSize);
    };
    // The mdat payload starts after ftyp, the meta box and mdat's own 8-byte plain header. For
    // example, a 24-byte ftyp and a 400-byte meta put the first mdat item at 432.
    const std::uint64_t metaSize = metaWith(0).size();
    Bytes file = ftyp;
    Append(file, metaWith(ftyp.size() + metaSize + 8));
    Append(file, Box("mdat", mdat));
    return file;
}

CraftedHeif PhotoWithToneMap(const std::string& scratchPath, std::uint32_t& toneMapId) {
    HeifFixture fixture;
    // The Exif block gives the encoded file an Exif item whose references can be rewired below.
    fixture.exif = TiffWithOrientation(false, 1);
    WriteHeif(scratchPath, fixture);
    CraftedHeif heif = CraftedHeif::From(ReadBytes(scratchPath));

    std::uint32_t exifId = 0;
    for (const auto& item : heif.items) {
        if (item.type == "Exif") exifId = item.id;
    }
    EXPECT_NE(exifId, 0u);
    // The tone map and XMP item take the next two free ids, so neither collides with an encoded
    // item.
    toneMapId = heif.NextId();
    const std::uint32_t xmpId = toneMapId + 1;
    // A tone map's own data: version and a few parameters; libheif 1.15 never reads it.
    heif.items.push_back({toneMapId, "tmap", false, Bytes{0, 0, 0, 1, 0, 0, 0, 1}, true, {}});
    const std::string xmp = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>";
    // The XMP item is hidden and stored in mdat; Build adds its rdf+xml content type.
    heif.items.push_back({xmpId, "mime", true, Bytes(xmp.begin(), xmp.end()), false, {}});

    // The Exif item's existing references are dropped so that the single cdsc below replaces them
    // instead of adding a second one.
    heif.references.erase(
        std::remove_if(heif.references.begin(), heif.references.end(),
                       [&](const CraftedReference& r) { return r.from == exifId; }),
        heif.references.end());
    // The tone map derives from the primary picture, and both metadata items describe the picture
    // and the tone map at once.
    heif.references.push_back({"dimg", toneMapId, {heif.primary}});
    heif.references.push_back({"cdsc", exifId, {heif.primary, toneMapId}});
    heif.references.push_back({"cdsc", xmpId, {heif.primary, toneMapId}});
    return heif;
}

}  // namespace convert_test
