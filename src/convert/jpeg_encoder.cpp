#include "convert/jpeg_encoder.h"

#include <cstdio>
// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <optional>
#include <vector>

#include "convert/exif_block.h"
#include "convert/output_file.h"

namespace {

constexpr int kMarkerApp1 = JPEG_APP0 + 1;
constexpr int kMarkerApp2 = JPEG_APP0 + 2;
constexpr std::size_t kIccBytesPerMarker = 65519;
constexpr std::size_t kMaxIccSegments = 255;
constexpr unsigned kIccChunkHeaderBytes = 14;
constexpr char kIccSignature[] = "ICC_PROFILE";
// 4:2:0 MCUs are 16 luma rows and 8 chroma rows high.
constexpr int kLumaRowsPerMcu = 2 * DCTSIZE;
constexpr int kChromaRowsPerMcu = DCTSIZE;

struct JpegErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

// Fatal libjpeg errors print their message and come back to EncodeJpeg instead of ending the
// process.
void JumpBackOnError(j_common_ptr cinfo) {
    (*cinfo->err->output_message)(cinfo);
    std::longjmp(reinterpret_cast<JpegErrorManager*>(cinfo->err)->jump, 1);
}

class JpegCompressor {
  public:
    JpegCompressor() {
        cinfo.err = jpeg_std_error(&errors.base);
        errors.base.error_exit = JumpBackOnError;
    }
    ~JpegCompressor() { jpeg_destroy_compress(&cinfo); }
    JpegCompressor(const JpegCompressor&) = delete;
    JpegCompressor& operator=(const JpegCompressor&) = delete;

    jpeg_compress_struct cinfo{};
    JpegErrorManager errors{};
};

// One plane as libjpeg reads it: rows of at least `paddedWidth` samples.
struct Plane {
    JSAMPLE* data;
    std::size_t stride;
    int height;
};

struct JpegLayout {
    JDIMENSION width;
    JDIMENSION height;
    int quality;
    const std::vector<std::uint8_t>* exif;  // APP1 payload; empty for none
    const std::vector<std::uint8_t>* icc;
    Plane planes[3];
};

void WriteIccMarkers(j_compress_ptr cinfo, const std::vector<std::uint8_t>& icc) {
    const std::size_t chunks = (icc.size() + kIccBytesPerMarker - 1) / kIccBytesPerMarker;
    std::size_t done = 0;
    for (std::size_t n = 1; n <= chunks; ++n) {
        const std::size_t size = std::min(icc.size() - done, kIccBytesPerMarker);
        jpeg_write_m_header(cinfo, kMarkerApp2, static_cast<unsigned>(size) + kIccChunkHeaderBytes);
        for (const char c : kIccSignature) {  // the letters and the terminating zero byte
            jpeg_write_m_byte(cinfo, c);
        }
        jpeg_write_m_byte(cinfo, static_cast<int>(n));
        jpeg_write_m_byte(cinfo, static_cast<int>(chunks));
        for (std::size_t i = 0; i < size; ++i) {
            jpeg_write_m_byte(cinfo, icc[done + i]);
        }
        done += size;
    }
}

// Everything libjpeg may jump out of lives here, in a frame without destructors. The planes go
// to the library as they are (raw data): no colour conversion and no chroma resampling.
bool EncodeJpeg(JpegCompressor& compressor, std::FILE* file, const JpegLayout& layout) {
    j_compress_ptr cinfo = &compressor.cinfo;
    if (setjmp(compressor.errors.jump) != 0) {
        return false;
    }
    jpeg_create_compress(cinfo);
    jpeg_stdio_dest(cinfo, file);
    cinfo->image_width = layout.width;
    cinfo->image_height = layout.height;
    cinfo->input_components = 3;
    cinfo->in_color_space = JCS_YCbCr;
    jpeg_set_defaults(cinfo);
    jpeg_set_quality(cinfo, layout.quality, TRUE);
    // jpeg_set_defaults chose 2x2 luma against 1x1 chroma, which is 4:2:0.
    cinfo->raw_data_in = TRUE;
    jpeg_start_compress(cinfo, TRUE);

    if (!layout.exif->empty()) {
        jpeg_write_marker(cinfo, kMarkerApp1, layout.exif->data(),
                          static_cast<unsigned>(layout.exif->size()));
    }
    if (!layout.icc->empty()) {
        WriteIccMarkers(cinfo, *layout.icc);
    }

    JSAMPROW luma[kLumaRowsPerMcu];
    JSAMPROW cb[kChromaRowsPerMcu];
    JSAMPROW cr[kChromaRowsPerMcu];
    JSAMPARRAY groups[3] = {luma, cb, cr};
    while (cinfo->next_scanline < cinfo->image_height) {
        const int top = static_cast<int>(cinfo->next_scanline);
        for (int c = 0; c < 3; ++c) {
            const Plane& plane = layout.planes[c];
            const int rows = c == 0 ? kLumaRowsPerMcu : kChromaRowsPerMcu;
            const int first = c == 0 ? top : top / 2;
            for (int r = 0; r < rows; ++r) {
                // Below the picture the last row repeats, as libjpeg itself pads.
                const int y = std::min(first + r, plane.height - 1);
                groups[c][r] = plane.data + static_cast<std::size_t>(y) * plane.stride;
            }
        }
        jpeg_write_raw_data(cinfo, groups, kLumaRowsPerMcu);
    }
    jpeg_finish_compress(cinfo);
    return true;
}

std::size_t RoundUpToBlock(int samples) {
    return (static_cast<std::size_t>(samples) + DCTSIZE - 1) / DCTSIZE * DCTSIZE;
}

// libjpeg reads whole 8x8 blocks, so each row must run to a multiple of 8 samples. The columns
// past the picture repeat the last one (as libjpeg's own edge expansion does); they go into the
// decoder's row padding when it is wide enough, else into a padded copy. Samples deeper than 8
// bits (10- and 12-bit camera photos) are scaled to 8 bits into the copy, rounded to nearest.
std::optional<Plane> PaddedPlane(heif_image* image, heif_channel channel,
                                 std::vector<JSAMPLE>& copy) {
    int stride = 0;
    JSAMPLE* data = heif_image_get_plane(image, channel, &stride);
    const int width = heif_image_get_width(image, channel);
    const int height = heif_image_get_height(image, channel);
    const int bits = heif_image_get_bits_per_pixel_range(image, channel);
    const int bytesPerSample = bits > 8 ? 2 : 1;
    if (data == nullptr || width <= 0 || height <= 0 || bits < 1 || bits > 16 ||
        stride < width * bytesPerSample) {
        return std::nullopt;
    }
    const std::size_t padded = RoundUpToBlock(width);
    Plane plane{data, static_cast<std::size_t>(stride), height};
    if (bits > 8) {
        const std::uint32_t maxValue = (1u << bits) - 1;
        copy.assign(padded * static_cast<std::size_t>(height), 0);
        for (int y = 0; y < height; ++y) {
            const auto* source = reinterpret_cast<const std::uint16_t*>(
                data + static_cast<std::size_t>(y) * plane.stride);
            JSAMPLE* target = copy.data() + static_cast<std::size_t>(y) * padded;
            for (int x = 0; x < width; ++x) {
                const std::uint32_t v = std::min<std::uint32_t>(source[x], maxValue);
                target[x] = static_cast<JSAMPLE>((v * 255 + maxValue / 2) / maxValue);
            }
        }
        plane = Plane{copy.data(), padded, height};
    } else if (plane.stride < padded) {
        copy.assign(padded * static_cast<std::size_t>(height), 0);
        for (int y = 0; y < height; ++y) {
            std::copy_n(data + static_cast<std::size_t>(y) * plane.stride, width,
                        copy.data() + static_cast<std::size_t>(y) * padded);
        }
        plane = Plane{copy.data(), padded, height};
    }
    for (int y = 0; y < height; ++y) {
        JSAMPLE* row = plane.data + static_cast<std::size_t>(y) * plane.stride;
        std::fill(row + width, row + padded, row[width - 1]);
    }
    return plane;
}

}  // namespace

JpegEncoder::JpegEncoder(std::int32_t quality, bool keepExif)
    : quality_(IsJpegQuality(quality) ? quality : kDefaultJpegQuality), keepExif_(keepExif) {}

heif_colorspace JpegEncoder::ColorspaceFor(bool) const {
    return heif_colorspace_YCbCr;
}

heif_chroma JpegEncoder::ChromaFor(bool, int) const {
    return heif_chroma_420;
}

bool JpegEncoder::WriteImage(const heif_image_handle* handle, heif_image* image,
                             const std::string& path) {
    const int width = heif_image_get_width(image, heif_channel_Y);
    const int height = heif_image_get_height(image, heif_channel_Y);
    std::vector<JSAMPLE> copies[3];
    const heif_channel channels[3] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
    std::optional<Plane> planes[3];
    for (int c = 0; c < 3; ++c) {
        planes[c] = PaddedPlane(image, channels[c], copies[c]);
    }
    const bool halfSize = planes[1] && planes[2] && planes[1]->height >= (height + 1) / 2 &&
                          planes[2]->height >= (height + 1) / 2 &&
                          heif_image_get_width(image, heif_channel_Cb) >= (width + 1) / 2 &&
                          heif_image_get_width(image, heif_channel_Cr) >= (width + 1) / 2;
    if (heif_image_get_chroma_format(image) != heif_chroma_420 || !planes[0] || !halfSize) {
        Report("JPEG writer got no usable YCbCr 4:2:0 image\n");
        return false;
    }

    std::vector<std::uint8_t> exif;
    if (keepExif_) {
        if (const auto block = CopyExifBlock(handle)) {
            if (auto payload = ExifApp1Payload(*block)) {
                exif = std::move(*payload);
            } else {
                Report("Exif block not usable in JPEG, left out\n");
            }
        }
    }
    // A JPEG numbers its ICC segments in one byte: a profile needing more than 255 cannot be
    // carried whole, and a wrapped count would make readers rebuild a wrong profile.
    const std::size_t iccSize = heif_image_handle_get_raw_color_profile_size(handle);
    std::vector<std::uint8_t> icc;
    if (iccSize > kMaxIccSegments * kIccBytesPerMarker) {
        Report("ICC profile of " + std::to_string(iccSize) + " bytes needs more than " +
               std::to_string(kMaxIccSegments) + " JPEG segments, left out\n");
    } else if (iccSize != 0) {
        icc.resize(iccSize);
        if (heif_image_handle_get_raw_color_profile(handle, icc.data()).code != heif_error_Ok) {
            icc.clear();
        }
    }

    OutputFile out(Reporter());
    if (!out.Open(path)) {
        return false;
    }
    JpegCompressor compressor;
    const JpegLayout layout{
        static_cast<JDIMENSION>(width),      static_cast<JDIMENSION>(height), quality_, &exif, &icc,
        {*planes[0], *planes[1], *planes[2]}};
    if (!EncodeJpeg(compressor, out.Stream(), layout)) {
        return false;
    }
    return out.Commit();
}
