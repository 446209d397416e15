// Mends the one structure of current phone photos that libheif 1.15 refuses.
//
// Photos of iOS 18 and later carry a tone-map item (`tmap`) that derives the HDR rendition from
// the primary image and a gain map. Their gain map, depth and matte images (`auxl`) and their
// Exif, XMP and other metadata items (`cdsc`) refer to two items at once: the primary image and
// the tone-map item. libheif 1.15 takes one target for these references only, and does not know
// `tmap` as an image, so it refuses the whole file.
//
// The mend drops, from such references, the targets that are items libheif cannot take as an
// image, keeping the one image each refers to. The meta box keeps its size and every other box
// keeps its place in the file: the bytes saved are filled with a `free` box right after `iref`,
// or, when fewer than a box header were saved, added to the end of `idat` (whose contents are
// addressed from its start). Nothing else changes. A file whose references are merely broken (a
// target that does not exist, two images, none) is left alone, and libheif's error stands.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "convert/heif_boxes.h"

// Whether libheif 1.15 opens items of this type as images.
bool IsImageTypeLibheifReads(std::uint32_t itemType);

// The mended meta box, of the same size as `metaBox`; none when it needs no mending or cannot
// be mended. `metaOffset` is where the box starts in the file: item data stored by file offset
// inside the box itself keeps the boxes from moving.
std::optional<std::vector<std::uint8_t>> RepairMetaForLibheif(
    const std::vector<std::uint8_t>& metaBox, const HeifMeta& meta, std::uint64_t metaOffset);
