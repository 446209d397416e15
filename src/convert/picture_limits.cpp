/*
 * Checks a HEIF file's derived images before decoding. DerivationProblem first refuses grids with
 * derived tiles, then walks each derived item's dimg inputs depth-first with a memo shared across
 * items to catch loops and deep nesting. ReadCanvas pulls the declared output size from grid or
 * overlay data so OversizedCanvas can test it against the pixel cap. LibheifSideLimit turns the
 * measured sides into the limit handed to libheif.
 */
#include "convert/picture_limits.h"

#include <algorithm>
#include <limits>
#include <map>

namespace {

// Reads 1 to 4 bytes as a big-endian number; the caller has already checked that they lie within
// data.
std::uint32_t BigEndian(const std::vector<std::uint8_t>& data, std::size_t at, unsigned bytes) {
    std::uint32_t value = 0;
    for (unsigned i = 0; i < bytes; ++i) value = value << 8 | data[at + i];
    return value;
}

std::string SizeLine(std::uint32_t width, std::uint32_t height) {
    return "Image is too large to convert: " + std::to_string(width) + " x " +
           std::to_string(height) + "\n";
}

std::string TooDeep() {
    return "Derived images nest more than " + std::to_string(kMaxDerivationDepth) + " deep\n";
}

// How many derived images deep the derivation from `item` goes (1 for a grid of coded tiles),
// memoised in `heights`; 0 when it loops back on itself or goes beyond kMaxDerivationDepth.
int DerivationHeight(const HeifMeta& meta, std::uint32_t item, int depth,
                     std::map<std::uint32_t, int>& heights, std::string& problem) {
    // An item marked kOnPath is still being walked, so meeting it again means the derivation
    // loops.
    constexpr int kOnPath = -1;
    const auto known = heights.find(item);
    if (known != heights.end()) {
        if (known->second != kOnPath) return known->second;
        problem = "Derived image " + std::to_string(item) + " refers back to itself\n";
        return 0;
    }
    // depth starts at 1 for the item the walk begins from, so the check also bounds how deep the
    // recursion can go.
    if (depth > kMaxDerivationDepth) {  // also keeps the recursion shallow
        problem = TooDeep();
        return 0;
    }
    heights[item] = kOnPath;
    int height = 1;
    for (const std::uint32_t input : meta.ReferencesFrom(item, FourCc("dimg"))) {
        const HeifItem* target = meta.Item(input);
        // Missing inputs and coded images count as leaves of height 1. For an overlay of an
        // identity of a grid, the grid gets 1, the identity 2 and the overlay 3.
        if (target == nullptr || !IsDerivedImageType(target->type)) continue;
        const int below = DerivationHeight(meta, input, depth + 1, heights, problem);
        // A zero below carries the problem upward without memoising this item.
        if (below == 0) return 0;
        height = std::max(height, below + 1);
        if (height > kMaxDerivationDepth) {
            problem =
                "Derived images nest more than " + std::to_string(kMaxDerivationDepth) + " deep\n";
            return 0;
        }
    }
    heights[item] = height;
    return height;
}

}  // namespace

bool IsDerivedImageType(std::uint32_t itemType) {
    return itemType == FourCc("grid") || itemType == FourCc("iden") || itemType == FourCc("iovl");
}

bool ExceedsPixelCap(std::int64_t width, std::int64_t height) {
    // Dividing avoids overflowing width * height. For 20000 x 13422, kMaxPixels / 13422 is 19999,
    // so the picture is refused. A zero or negative side never exceeds the cap.
    return width > 0 && height > 0 && width > kMaxPixels / height;
}

bool ReadCanvas(std::uint32_t itemType, const std::vector<std::uint8_t>& data,
                DerivedCanvas& canvas) {
    canvas.type = itemType;
    if (data.size() < 2) return false;
    // Flag bit 0 selects 32-bit width and height fields instead of 16-bit ones.
    const unsigned fieldBytes = (data[1] & 1) != 0 ? 4 : 2;
    std::size_t at = 2;  // version, flags
    if (itemType == FourCc("grid")) {
        at += 2;  // rows and columns, less one
    } else if (itemType == FourCc("iovl")) {
        // Four 16-bit fill values (RGBA) come before the canvas size.
        at += 8;
    } else {
        return false;
    }
    // Only version 0 is read. A grid with 16-bit fields needs at least 4 + 4 = 8 bytes.
    if (data[0] != 0 || data.size() < at + 2 * fieldBytes) return false;
    canvas.width = BigEndian(data, at, fieldBytes);
    canvas.height = BigEndian(data, at + fieldBytes, fieldBytes);
    return true;
}

std::string DerivationProblem(const HeifMeta& meta) {
    for (const HeifItem& item : meta.items) {
        if (item.type != FourCc("grid")) continue;
        for (const std::uint32_t tile : meta.ReferencesFrom(item.id, FourCc("dimg"))) {
            const HeifItem* target = meta.Item(tile);
            if (target != nullptr && IsDerivedImageType(target->type)) {
                return "Grid image " + std::to_string(item.id) + " is built from derived images\n";
            }
        }
    }
    std::map<std::uint32_t, int> heights;
    std::string problem;
    // heights is shared across items, so an input already measured from one item is not walked
    // again.
    for (const HeifItem& item : meta.items) {
        if (IsDerivedImageType(item.type) &&
            DerivationHeight(meta, item.id, 1, heights, problem) == 0) {
            return problem;
        }
    }
    return {};
}

std::string OversizedCanvas(const std::vector<DerivedCanvas>& canvases) {
    for (const DerivedCanvas& canvas : canvases) {
        if (ExceedsPixelCap(canvas.width, canvas.height)) {
            return SizeLine(canvas.width, canvas.height);
        }
    }
    return {};
}

int LibheifSideLimit(const HeifMeta* meta, const std::vector<DerivedCanvas>& canvases) {
    // Starts at 16384 and rises to the longest measured side; a longest side of 16384 gives 16385,
    // since libheif refuses a side equal to its limit.
    std::uint32_t longest = kMaxSquareSide;
    if (meta != nullptr) {
        for (const ItemProperty& property : meta->properties) {
            longest = std::max({longest, property.width, property.height});
        }
    }
    for (const DerivedCanvas& canvas : canvases) {
        longest = std::max({longest, canvas.width, canvas.height});
    }
    // libheif refuses a side equal to its limit.
    const std::uint32_t limit = longest + 1;
    return limit > static_cast<std::uint32_t>(std::numeric_limits<int>::max())
               ? std::numeric_limits<int>::max()
               : static_cast<int>(limit);
}
