// The photo's Exif block: finding it on a HEIF image handle, and shaping it into the payload of
// a JPEG APP1 marker.
//
// A HEIF Exif item starts with a 4-byte big-endian offset field; the TIFF structure begins that
// many bytes after the field. Files in the wild get the field wrong, embed whole JPEG APP1
// segments, or carry far more than one JPEG marker can hold, so the payload is built from the
// TIFF structure found and checked here, never from the raw item.
#pragma once

#include <libheif/heif.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// Largest payload of one JPEG marker segment: its 16-bit length counts the two length bytes.
constexpr std::size_t kMaxJpegMarkerPayload = 65533;

// True when the handle carries at least one metadata block of type "Exif".
bool HasExifBlock(const heif_image_handle* handle);

// The first "Exif" block of the handle, as stored in the file; none when there is no block or it
// cannot be read.
std::optional<std::vector<std::uint8_t>> CopyExifBlock(const heif_image_handle* handle);

// The APP1 payload for a HEIF Exif item: "Exif\0\0" followed by the item's TIFF structure, its
// Orientation tag set to 1 (the pixels are written upright), and cut down to fit one marker: the
// bytes after the last Exif structure go first, then the thumbnail directory (IFD1). None when
// no TIFF structure is found or even the main directories do not fit.
std::optional<std::vector<std::uint8_t>> ExifApp1Payload(const std::vector<std::uint8_t>& block);
