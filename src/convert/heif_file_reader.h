// Reads a HEIF file into a libheif context, the one way the engine does it: the file's meta box
// is read first with the engine's own box reader, mended where libheif 1.15 would refuse a sound
// photo (see meta_repair.h), and libheif then reads either the file itself or, when it was
// mended, the mended bytes from memory. A file whose meta box cannot be found or does not parse
// goes to libheif unchanged.
//
// Threads: one call per job, on the job's thread; nothing is shared.
#pragma once

#include <libheif/heif.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "convert/heif_boxes.h"
#include "convert/picture_limits.h"

// A meta box larger than this is left to libheif unread: photos carry a few hundred kilobytes at
// most (a large colour profile and Exif included).
constexpr std::uint64_t kMaxMetaBoxBytes = std::uint64_t{64} * 1024 * 1024;
// A file larger than this is not mended (mending reads it whole into memory).
constexpr std::uint64_t kMaxMendedFileBytes = std::uint64_t{1} << 30;

struct HeifFileInput {
    std::optional<HeifMeta> meta;     // the meta box as the engine read it, when it parsed
    std::uint64_t metaOffset = 0;     // where the meta box starts in the file
    std::vector<std::uint8_t> bytes;  // the mended file when it was mended; libheif reads it
                                      // in place, so it must outlive the context
    bool mended = false;
    std::vector<DerivedCanvas> canvases;  // of every grid and overlay item whose data was read
    // Why the file was refused before libheif read it (see DerivationProblem); "" when it was not.
    std::string refusal;
};

// The meta box of `path` and its canvases, as the engine reads them before libheif does; none
// when the file has no meta box the engine can read. libheif is not involved.
struct HeifHeader {
    HeifMeta meta;
    std::vector<DerivedCanvas> canvases;
};
std::optional<HeifHeader> ReadHeifHeader(const std::string& path);

// Reads `path` into `context` as described above; libheif's error when it refuses the file.
// Before libheif reads, the context gets its per-side limit (LibheifSideLimit). Derived images
// that cannot be decoded safely are refused before libheif reads at all (libheif 1.15 takes
// seconds to read a long chain of them): `refusal` says why, and an error is returned.
heif_error ReadHeifFile(heif_context* context, const std::string& path, HeifFileInput& input);
