#include "convert/png_encoder.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

#include "convert/output_file.h"

namespace {

// Photos compress poorly with zlib whatever the effort. Level 3 with the "up" filter alone makes
// files about 3% larger than libpng's defaults (level 6, adaptive filters) in a quarter of the
// time; level 1 would save a little more time but costs about 18% in size.
constexpr int kZlibLevel = 3;
constexpr int kRowFilter = PNG_FILTER_UP;
constexpr std::size_t kZlibBufferBytes = 1 << 17;
constexpr std::size_t kIccHeaderBytes = 128;

class PngWriteStruct {
  public:
    PngWriteStruct()
        : png_(png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr)) {}
    ~PngWriteStruct() {
        if (png_ != nullptr) {
            png_destroy_write_struct(&png_, info_ != nullptr ? &info_ : nullptr);
        }
    }
    PngWriteStruct(const PngWriteStruct&) = delete;
    PngWriteStruct& operator=(const PngWriteStruct&) = delete;

    bool CreateInfo() { return (info_ = png_create_info_struct(png_)) != nullptr; }
    png_structp Png() const { return png_; }
    png_infop Info() const { return info_; }

  private:
    png_structp png_;
    png_infop info_ = nullptr;
};

struct PngLayout {
    png_uint_32 width;
    png_uint_32 height;
    int bitDepth;
    int colorType;
    const std::vector<unsigned char>* icc;
    png_bytepp rows;
};

// Everything libpng may jump out of lives here, in a frame without destructors: libpng reports
// errors by longjmp, which must not skip C++ clean-up.
bool EncodePng(png_structp png, png_infop info, std::FILE* file, const PngLayout& layout) {
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    png_init_io(png, file);
    png_set_compression_level(png, kZlibLevel);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, kRowFilter);
    png_set_compression_buffer_size(png, kZlibBufferBytes);
    png_set_IHDR(png, info, layout.width, layout.height, layout.bitDepth, layout.colorType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!layout.icc->empty()) {
        // libpng compares profiles with the sRGB profiles it knows and refuses some widely used,
        // sound ones as "known incorrect"; the profile is written as the photo carries it.
        png_set_option(png, PNG_SKIP_sRGB_CHECK_PROFILE, PNG_OPTION_ON);
        // libpng checks the profile; one it refuses is left out with a warning instead of
        // failing the whole picture.
        png_set_benign_errors(png, 1);
        png_set_iCCP(png, info, "unknown", 0, layout.icc->data(),
                     static_cast<png_uint_32>(layout.icc->size()));
        png_set_benign_errors(png, 0);
    }
    png_write_info(png, info);
    png_write_image(png, layout.rows);
    png_write_end(png, nullptr);
    return true;
}

// Moves samples of `bits` significant bits to the top of 16 bits, in place: a 10-bit 1023
// becomes 65472. Out-of-range bits of a sample, should a decoder leave any, fold into the low
// bits instead of spilling over.
void ScaleTo16Bits(unsigned char* plane, int stride, png_uint_32 height, std::size_t samplesPerRow,
                   int bits) {
    const int shift = 16 - bits;
    for (png_uint_32 y = 0; y < height; ++y) {
        unsigned char* p = plane + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
        for (std::size_t i = 0; i < samplesPerRow; ++i, p += 2) {
            const unsigned v = static_cast<unsigned>(p[0]) << 8 | p[1];
            const unsigned scaled = ((v << shift) | (v >> bits)) & 0xFFFFu;
            p[0] = static_cast<unsigned char>(scaled >> 8);
            p[1] = static_cast<unsigned char>(scaled);
        }
    }
}

}  // namespace

heif_colorspace PngEncoder::ColorspaceFor(bool) const {
    return heif_colorspace_RGB;
}

heif_chroma PngEncoder::ChromaFor(bool hasAlpha, int lumaBits) const {
    if (lumaBits == 8) {
        return hasAlpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB;
    }
    return hasAlpha ? heif_chroma_interleaved_RRGGBBAA_BE : heif_chroma_interleaved_RRGGBB_BE;
}

bool PngEncoder::WriteImage(const heif_image_handle* handle, heif_image* image,
                            const std::string& path) {
    PngWriteStruct png;
    if (png.Png() == nullptr) {
        Report("libpng initialization failed (1)\n");
        return false;
    }
    if (!png.CreateInfo()) {
        Report("libpng initialization failed (2)\n");
        return false;
    }

    const heif_chroma chroma = heif_image_get_chroma_format(image);
    const bool hasAlpha =
        chroma == heif_chroma_interleaved_RGBA || chroma == heif_chroma_interleaved_RRGGBBAA_BE;
    const int width = heif_image_get_width(image, heif_channel_interleaved);
    const int height = heif_image_get_height(image, heif_channel_interleaved);
    const int bits = heif_image_get_bits_per_pixel_range(image, heif_channel_interleaved);
    int stride = 0;
    unsigned char* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    const std::size_t channels = hasAlpha ? 4 : 3;
    const int bitDepth = bits <= 8 ? 8 : 16;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * channels * (bitDepth / 8);
    if (plane == nullptr || width <= 0 || height <= 0 || bits <= 0 || bits > 16 ||
        static_cast<std::size_t>(stride) < rowBytes) {
        Report("PNG writer got no usable interleaved image\n");
        return false;
    }

    std::vector<unsigned char> icc(heif_image_handle_get_raw_color_profile_size(handle));
    if (!icc.empty() &&
        heif_image_handle_get_raw_color_profile(handle, icc.data()).code != heif_error_Ok) {
        icc.clear();
    }
    // Some cameras pad the profile past the length its header gives, which libpng refuses;
    // the profile proper ends where its header says.
    if (icc.size() >= kIccHeaderBytes) {
        const std::size_t declared = std::size_t{icc[0]} << 24 | std::size_t{icc[1]} << 16 |
                                     std::size_t{icc[2]} << 8 | icc[3];
        if (declared >= kIccHeaderBytes && declared < icc.size()) {
            icc.resize(declared);
        }
    }

    std::vector<png_bytep> rows(static_cast<std::size_t>(height));
    for (std::size_t y = 0; y < rows.size(); ++y) {
        rows[y] = plane + y * static_cast<std::size_t>(stride);
    }
    if (bitDepth == 16 && bits < 16) {
        ScaleTo16Bits(plane, stride, static_cast<png_uint_32>(height),
                      static_cast<std::size_t>(width) * channels, bits);
    }

    OutputFile out(Reporter());
    if (!out.Open(path)) {
        return false;
    }
    const PngLayout layout{static_cast<png_uint_32>(width),
                           static_cast<png_uint_32>(height),
                           bitDepth,
                           hasAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                           &icc,
                           rows.data()};
    if (!EncodePng(png.Png(), png.Info(), out.Stream(), layout)) {
        Report("Error while encoding image\n");
        return false;
    }
    return out.Commit();
}
