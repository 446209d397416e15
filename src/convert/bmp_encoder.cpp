/*
 * Writes decoded images as 32-bit bottom-up BMP files. The encoder asks the decoder for
 * interleaved RGBA whatever the image holds. WriteImage checks that it got that layout and that
 * the sizes fit the format's 32-bit fields. It then writes the headers and colour table as one
 * block, followed by reordered rows one at a time through OutputFile, and commits only after the
 * last row.
 */
#include "convert/bmp_encoder.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <vector>

#include "convert/output_file.h"

namespace {

constexpr std::uint32_t kFileHeaderBytes = 14;
constexpr std::uint32_t kInfoHeaderBytes = 40;
constexpr std::uint32_t kColourTableBytes = 256 * 4;
// Pixels start after the 14-byte file header, the 40-byte info header and the 1024-byte table, at
// offset 1078.
constexpr std::uint32_t kPixelDataOffset = kFileHeaderBytes + kInfoHeaderBytes + kColourTableBytes;
constexpr std::uint16_t kBitsPerPixel = 32;

// Fields are stored little-endian, low byte first.
void PutU16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

void PutU32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

std::array<std::uint8_t, kPixelDataOffset> Headers(std::uint32_t width, std::uint32_t height,
                                                   std::uint32_t imageBytes) {
    // Value-initialised, so every field not set below, such as compression and resolution, stays
    // zero.
    std::array<std::uint8_t, kPixelDataOffset> h{};
    h[0] = 'B';
    h[1] = 'M';
    // Whole file size: a 2 x 2 image has 16 pixel bytes, giving 1094.
    PutU32(&h[2], kPixelDataOffset + imageBytes);
    PutU32(&h[10], kPixelDataOffset);
    PutU32(&h[14], kInfoHeaderBytes);
    PutU32(&h[18], width);
    PutU32(&h[22], height);  // positive: rows are stored bottom-up
    PutU16(&h[26], 1);
    PutU16(&h[28], kBitsPerPixel);
    PutU32(&h[34], imageBytes);
    // Entry i holds i in its first three bytes; the fourth stays zero.
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint8_t* entry = &h[kFileHeaderBytes + kInfoHeaderBytes + 4 * i];
        entry[0] = entry[1] = entry[2] = static_cast<std::uint8_t>(i);
    }
    return h;
}

}  // namespace

heif_colorspace BmpEncoder::ColorspaceFor(bool) const {
    return heif_colorspace_RGB;
}

heif_chroma BmpEncoder::ChromaFor(bool, int) const {
    return heif_chroma_interleaved_RGBA;
}

bool BmpEncoder::WriteImage(const heif_image_handle*, heif_image* image, const std::string& path) {
    const int width = heif_image_get_width(image, heif_channel_interleaved);
    const int height = heif_image_get_height(image, heif_channel_interleaved);
    int stride = 0;
    const std::uint8_t* plane =
        heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
    // The stride check ensures that each source row really holds width * 4 bytes before the rows
    // are read.
    if (plane == nullptr || width <= 0 || height <= 0 ||
        heif_image_get_chroma_format(image) != heif_chroma_interleaved_RGBA ||
        static_cast<std::int64_t>(stride) < std::int64_t{width} * 4) {
        Report("BMP writer got no usable 8-bit RGBA image\n");
        return false;
    }
    // The file-size field has 32 bits.
    const std::uint64_t rowBytes = std::uint64_t{static_cast<std::uint32_t>(width)} * 4;
    const std::uint64_t imageBytes = rowBytes * static_cast<std::uint32_t>(height);
    // The limit is written as a subtraction so that it cannot overflow. It allows at most
    // 4294967295 - 1078 pixel bytes, about 1073.7 million pixels.
    if (imageBytes > std::numeric_limits<std::uint32_t>::max() - kPixelDataOffset) {
        Report("Image too large for BMP: " + std::to_string(width) + " x " +
               std::to_string(height) + "\n");
        return false;
    }

    OutputFile out(Reporter());
    if (!out.Open(path)) {
        return false;
    }
    const auto headers =
        Headers(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                static_cast<std::uint32_t>(imageBytes));
    if (!out.Write(headers.data(), headers.size())) {
        return false;
    }
    // No padding is needed, because 4-byte pixels keep every row a multiple of four bytes.
    std::vector<std::uint8_t> row(static_cast<std::size_t>(rowBytes));
    // Rows go from last to first to match the bottom-up order that the positive height declares.
    for (int y = height - 1; y >= 0; --y) {
        const std::uint8_t* source = plane + static_cast<std::size_t>(y) * stride;
        std::uint8_t* target = row.data();
        for (int x = 0; x < width; ++x, source += 4, target += 4) {
            // RGBA becomes B G R A by swapping bytes 0 and 2; alpha stays last.
            target[0] = source[2];
            target[1] = source[1];
            target[2] = source[0];
            target[3] = source[3];
        }
        if (!out.Write(row.data(), row.size())) {
            return false;
        }
    }
    // Commit runs only after every write succeeded; each earlier failure returns without it.
    return out.Commit();
}
