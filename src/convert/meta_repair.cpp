#include "convert/meta_repair.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr std::uint64_t kPlainHeaderBytes = 8;

// References of which libheif 1.15 takes exactly one target.
bool IsSingleTargetReference(std::uint32_t type) {
    return type == FourCc("auxl") || type == FourCc("cdsc") || type == FourCc("thmb");
}

void PutBigEndian(std::vector<std::uint8_t>& out, std::uint64_t value, unsigned bytes) {
    for (unsigned i = bytes; i-- > 0;) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void WriteBigEndianAt(std::vector<std::uint8_t>& out, std::size_t at, std::uint64_t value,
                      unsigned bytes) {
    for (unsigned i = 0; i < bytes; ++i) {
        out[at + i] = static_cast<std::uint8_t>(value >> (8 * (bytes - 1 - i)));
    }
}

// The targets a reference keeps: when it points at exactly one image libheif reads and
// otherwise only at existing items libheif cannot take as images, that image alone. Any other
// reference is kept whole; libheif judges it.
std::vector<std::uint32_t> KeptTargets(const ItemReference& reference, const HeifMeta& meta) {
    if (!IsSingleTargetReference(reference.type) || reference.to.size() < 2) return reference.to;
    std::vector<std::uint32_t> images;
    for (const std::uint32_t target : reference.to) {
        const HeifItem* item = meta.Item(target);
        if (item == nullptr) return reference.to;  // a missing item: the file is broken
        if (IsImageTypeLibheifReads(item->type)) images.push_back(target);
    }
    if (images.size() != 1) return reference.to;
    return images;
}

// The iref box written anew from the kept targets, in the version and header form of the old
// one; each reference gets a plain 8-byte header.
std::vector<std::uint8_t> RebuiltIref(const std::vector<std::uint8_t>& metaBox,
                                      const HeifMeta& meta, bool& changed) {
    const BoxSpan& iref = *meta.iref;
    const unsigned idBytes = meta.irefVersion == 0 ? 2 : 4;
    std::vector<std::uint8_t> body;
    changed = false;
    for (const ItemReference& reference : meta.references) {
        const std::vector<std::uint32_t> kept = KeptTargets(reference, meta);
        changed = changed || kept.size() != reference.to.size();
        PutBigEndian(body, kPlainHeaderBytes + idBytes + 2 + kept.size() * idBytes, 4);
        PutBigEndian(body, reference.type, 4);
        PutBigEndian(body, reference.from, idBytes);
        PutBigEndian(body, kept.size(), 2);
        for (const std::uint32_t target : kept) PutBigEndian(body, target, idBytes);
    }
    const bool largeSize = iref.headerSize == kPlainHeaderBytes + 8;
    const std::uint64_t size = iref.headerSize + 4 + body.size();
    std::vector<std::uint8_t> box;
    PutBigEndian(box, largeSize ? 1 : size, 4);
    PutBigEndian(box, FourCc("iref"), 4);
    if (largeSize) PutBigEndian(box, size, 8);
    const auto versionAndFlags =
        metaBox.begin() + static_cast<std::ptrdiff_t>(iref.PayloadOffset());
    box.insert(box.end(), versionAndFlags, versionAndFlags + 4);
    box.insert(box.end(), body.begin(), body.end());
    return box;
}

// Whether the boxes of the meta box may move and idat may grow: no item's data lies by file
// offset inside the meta box, and no item inside idat runs "to its end".
bool BoxesMayMove(const HeifMeta& meta, std::uint64_t metaOffset, std::uint64_t metaSize) {
    for (const ItemLocation& location : meta.locations) {
        for (const ItemExtent& extent : location.extents) {
            if (location.constructionMethod == 1 && extent.length == 0) return false;
            if (location.constructionMethod != 0) continue;
            const std::uint64_t start = location.baseOffset + extent.offset;
            if (start < location.baseOffset) return false;  // wraps around
            std::uint64_t end = start + extent.length;
            if (end < start || extent.length == 0) end = UINT64_MAX;
            if (start < metaOffset + metaSize && end > metaOffset) return false;
        }
    }
    return true;
}

// `box` (the idat box of `metaBox`) with `extra` zero bytes appended to its payload.
std::vector<std::uint8_t> GrownIdat(const std::vector<std::uint8_t>& metaBox, const BoxSpan& box,
                                    std::uint64_t extra) {
    std::vector<std::uint8_t> grown(metaBox.begin() + static_cast<std::ptrdiff_t>(box.offset),
                                    metaBox.begin() + static_cast<std::ptrdiff_t>(box.End()));
    grown.resize(grown.size() + extra, 0);
    const std::uint64_t size = box.size + extra;
    if (box.headerSize >= kPlainHeaderBytes + 8) {
        WriteBigEndianAt(grown, kPlainHeaderBytes, size, 8);
    } else {
        WriteBigEndianAt(grown, 0, size, 4);
    }
    return grown;
}

}  // namespace

bool IsImageTypeLibheifReads(std::uint32_t itemType) {
    return itemType == FourCc("hvc1") || itemType == FourCc("av01") || itemType == FourCc("grid") ||
           itemType == FourCc("iden") || itemType == FourCc("iovl");
}

std::optional<std::vector<std::uint8_t>> RepairMetaForLibheif(
    const std::vector<std::uint8_t>& metaBox, const HeifMeta& meta, std::uint64_t metaOffset) {
    if (!meta.iref) return std::nullopt;
    bool changed = false;
    const std::vector<std::uint8_t> iref = RebuiltIref(metaBox, meta, changed);
    if (!changed || iref.size() >= meta.iref->size) return std::nullopt;
    const std::uint64_t saved = meta.iref->size - iref.size();

    const bool withFreeBox = saved >= kPlainHeaderBytes;
    if (!withFreeBox) {
        // The boxes between iref and idat move by the bytes saved.
        const bool canGrowIdat = meta.idat && meta.idat->size <= 0xFFFFFFFFu - saved &&
                                 BoxesMayMove(meta, metaOffset, metaBox.size());
        if (!canGrowIdat) return std::nullopt;
    }

    const std::uint64_t childrenStart =
        meta.children.empty() ? metaBox.size() : meta.children.front().offset;
    std::vector<std::uint8_t> mended(metaBox.begin(),
                                     metaBox.begin() + static_cast<std::ptrdiff_t>(childrenStart));
    for (const BoxSpan& child : meta.children) {
        if (child.offset == meta.iref->offset) {
            mended.insert(mended.end(), iref.begin(), iref.end());
            if (withFreeBox) {
                PutBigEndian(mended, saved, 4);
                PutBigEndian(mended, FourCc("free"), 4);
                mended.resize(mended.size() + (saved - kPlainHeaderBytes), 0);
            }
        } else if (!withFreeBox && child.offset == meta.idat->offset) {
            const std::vector<std::uint8_t> idat = GrownIdat(metaBox, child, saved);
            mended.insert(mended.end(), idat.begin(), idat.end());
        } else {
            mended.insert(mended.end(), metaBox.begin() + static_cast<std::ptrdiff_t>(child.offset),
                          metaBox.begin() + static_cast<std::ptrdiff_t>(child.End()));
        }
    }
    if (mended.size() != metaBox.size()) return std::nullopt;
    return mended;
}
