// What the engine refuses before decoding, measured from the file's own boxes: pictures beyond
// the pixel cap (a grid's or overlay's canvas is what libheif allocates, whatever `ispe` says),
// grids built from derived images, and derivations that loop or nest without end.
//
// Threads: plain functions; safe from several jobs at once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "convert/heif_boxes.h"

// libheif 1.15 limits each side but not the area, and a decoded picture needs several bytes per
// pixel several times over. Leaves room for 200-megapixel phone photos.
constexpr std::int64_t kMaxPixels = std::int64_t{256} * 1024 * 1024;
// The side of the largest square picture within the cap.
constexpr int kMaxSquareSide = 16384;
// Derivations deeper than this (an overlay of an identity of a grid is 3) are refused.
constexpr int kMaxDerivationDepth = 8;

// The output size a grid (`grid` box) or overlay (`iovl` box) item declares.
struct DerivedCanvas {
    std::uint32_t item = 0;
    std::uint32_t type = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The canvas declared by a grid or overlay item's data; none when the data is malformed.
bool ReadCanvas(std::uint32_t itemType, const std::vector<std::uint8_t>& data,
                DerivedCanvas& canvas);

bool IsDerivedImageType(std::uint32_t itemType);
bool ExceedsPixelCap(std::int64_t width, std::int64_t height);

// Why the file's derived images cannot be decoded safely ("" when they can): a grid whose tiles
// are derived images, a derivation that refers back to itself, or one nested too deep.
std::string DerivationProblem(const HeifMeta& meta);

// The first canvas beyond the pixel cap, as the refusal line gives it ("" when none is).
std::string OversizedCanvas(const std::vector<DerivedCanvas>& canvases);

// libheif's per-side limit for a file: the side of the largest square within the cap, raised to
// the longest side the engine measured in the file itself (so that a long panorama within the
// cap still opens, and a measured picture beyond the cap gets the engine's own refusal).
int LibheifSideLimit(const HeifMeta* meta, const std::vector<DerivedCanvas>& canvases);
