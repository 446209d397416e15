/*
 * Converts one HEIF photo to JPEG, PNG or BMP with as little work as possible, to give the
 * benchmark a floor. FloorConvert picks the colourspace and chroma each writer wants and has
 * Decode ask libheif for exactly that. It then hands the decoded image to one writer, which feeds
 * the planes straight to libjpeg, libpng or a hand-built BMP header. Decoded owns the libheif
 * objects for the whole conversion and frees them when FloorConvert returns. Each JPEG writer and
 * the PNG writer sets up its own setjmp, so an encoder error returns false instead of ending the
 * process.
 */
#include "floor_pipeline.h"

#include <libheif/heif.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <vector>
// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

namespace {

// Frees whatever Decode managed to allocate, in reverse order of creation, so a failure at any
// step leaves nothing behind.
struct Decoded {
    heif_context* context = nullptr;
    heif_image_handle* handle = nullptr;
    heif_image* image = nullptr;
    ~Decoded() {
        if (image) heif_image_release(image);
        if (handle) heif_image_handle_release(handle);
        if (context) heif_context_free(context);
    }
};

// The 8-bit pair is used when the primary image has exactly 8 luma bits, and the deep pair
// otherwise. `alphaChroma` lets images with alpha get the matching alpha layout. On failure `d`
// may hold a context and handle but no image.
bool Decode(Decoded& d, const std::string& input, heif_colorspace colorspace8, heif_chroma chroma8,
            heif_colorspace colorspaceDeep, heif_chroma chromaDeep, bool alphaChroma) {
    d.context = heif_context_alloc();
    if (heif_context_read_from_file(d.context, input.c_str(), nullptr).code != heif_error_Ok ||
        heif_context_get_primary_image_handle(d.context, &d.handle).code != heif_error_Ok) {
        return false;
    }
    const bool deep = heif_image_handle_get_luma_bits_per_pixel(d.handle) != 8;
    heif_chroma chroma = deep ? chromaDeep : chroma8;
    const heif_colorspace colorspace = deep ? colorspaceDeep : colorspace8;
    if (alphaChroma && heif_image_handle_has_alpha_channel(d.handle)) {
        // This relies on libheif numbering each interleaved alpha chroma right after its layout
        // without alpha.
        chroma = static_cast<heif_chroma>(chroma + 1);  // RGB -> RGBA, RRGGBB -> RRGGBBAA
    }
    return heif_decode_image(d.handle, &d.image, colorspace, chroma, nullptr).code == heif_error_Ok;
}

// `base` must be the first member: libjpeg hands back only `cinfo->err`, and JumpBack casts that
// pointer to the whole struct to reach `jump`.
struct JumpingErrors {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

// Replaces libjpeg's default error_exit, which would end the process, with a longjmp to the
// caller's setjmp.
void JumpBack(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<JumpingErrors*>(cinfo->err)->jump, 1);
}

// A compressor whose fatal errors jump back to the caller's setjmp on `errors.jump`.
struct Compressor {
    Compressor() {
        cinfo.err = jpeg_std_error(&errors.base);
        errors.base.error_exit = JumpBack;
    }
    jpeg_compress_struct cinfo{};
    JumpingErrors errors{};
};

// The compressor set up for three components at `quality`; called after the caller's setjmp.
void BeginJpeg(jpeg_compress_struct& cinfo, std::FILE* file, int width, int height,
               J_COLOR_SPACE space, int quality, bool rawData) {
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = space;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    cinfo.raw_data_in = rawData ? TRUE : FALSE;
    jpeg_start_compress(&cinfo, TRUE);
}

// Writes libheif's 4:2:0 Y, Cb and Cr planes straight into libjpeg with no colour conversion,
// handing it one block row (16 luma rows, 8 chroma rows) per call.
bool WriteJpeg(heif_image* image, std::FILE* file, int quality) {
    int strides[3];
    JSAMPLE* planes[3];
    const heif_channel channels[3] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
    for (int c = 0; c < 3; ++c) planes[c] = heif_image_get_plane(image, channels[c], &strides[c]);
    const int width = heif_image_get_width(image, heif_channel_Y);
    const int height = heif_image_get_height(image, heif_channel_Y);
    const int chromaHeight = heif_image_get_height(image, heif_channel_Cb);
    Compressor compressor;
    jpeg_compress_struct& cinfo = compressor.cinfo;
    // Reached again through JumpBack when libjpeg fails inside BeginJpeg or the write loop.
    if (setjmp(compressor.errors.jump) != 0) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    BeginJpeg(cinfo, file, width, height, JCS_YCbCr, quality, true);
    // jpeg_write_raw_data with 4:2:0 sampling needs exactly 16 luma row pointers and 8 per chroma
    // plane on every call, even on the last, partial group.
    JSAMPROW y[16], cb[8], cr[8];
    JSAMPARRAY groups[3] = {y, cb, cr};
    while (cinfo.next_scanline < cinfo.image_height) {
        const int top = static_cast<int>(cinfo.next_scanline);
        // Rows past the bottom repeat the last row. For example, at height 3000 the last group
        // starts at 2992, so rows 3000 to 3007 all point at row 2999.
        for (int r = 0; r < 16; ++r) y[r] = planes[0] + std::min(top + r, height - 1) * strides[0];
        for (int r = 0; r < 8; ++r) {
            // Chroma rows start at half the luma row. With a chroma height of 1500, the last group
            // reads rows 1496 to 1503, clamped to 1499.
            const int row = std::min(top / 2 + r, chromaHeight - 1);
            cb[r] = planes[1] + row * strides[1];
            cr[r] = planes[2] + row * strides[2];
        }
        jpeg_write_raw_data(&cinfo, groups, 16);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

// Deeper than 8 bits: the bare way is libheif's own reduction to 8-bit RGB and libjpeg's own
// colour conversion.
bool WriteJpegFromRgb(heif_image* image, std::FILE* file, int quality) {
    int stride = 0;
    JSAMPLE* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    Compressor compressor;
    jpeg_compress_struct& cinfo = compressor.cinfo;
    if (setjmp(compressor.errors.jump) != 0) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    BeginJpeg(cinfo, file, heif_image_get_width(image, heif_channel_interleaved),
              heif_image_get_height(image, heif_channel_interleaved), JCS_RGB, quality, false);
    // One interleaved RGB row per call, letting libjpeg do the RGB to YCbCr conversion and the
    // subsampling itself.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = plane + static_cast<std::size_t>(cinfo.next_scanline) * stride;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

// The chroma libheif decoded to sets the PNG layout: an RGBA layout adds alpha, and the RRGGBB
// layouts give 16 bits per channel. The big-endian 16-bit samples are what PNG stores, so the rows
// are passed on unchanged.
bool WritePng(heif_image* image, std::FILE* file, bool defaultSettings) {
    int stride = 0;
    png_bytep plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    const int width = heif_image_get_width(image, heif_channel_interleaved);
    const int height = heif_image_get_height(image, heif_channel_interleaved);
    const heif_chroma chroma = heif_image_get_chroma_format(image);
    const bool alpha =
        chroma == heif_chroma_interleaved_RGBA || chroma == heif_chroma_interleaved_RRGGBBAA_BE;
    const int depth =
        chroma == heif_chroma_interleaved_RGB || chroma == heif_chroma_interleaved_RGBA ? 8 : 16;
    std::vector<png_bytep> rows(static_cast<std::size_t>(height));
    // The row pointers are built before setjmp and not changed after it, so they are still valid
    // if libpng jumps back.
    for (int y = 0; y < height; ++y) rows[y] = plane + static_cast<std::size_t>(y) * stride;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_bytepp rowPointers = rows.data();
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    // Without these two calls libpng picks its own compression level and filters, which is the
    // "libpng defaults" row in the benchmark.
    if (!defaultSettings) {
        png_set_compression_level(png, 3);  // the engine's settings
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    }
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                 depth, alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rowPointers);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Writes a 32-bit BMP by hand. It uses the standard 14-byte file header and 40-byte info header,
// and puts pixel data at offset 1078. Bytes of the header that are not set stay zero.
bool WriteBmp(heif_image* image, std::FILE* file) {
    int stride = 0;
    const std::uint8_t* plane =
        heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
    const std::uint32_t width =
        static_cast<std::uint32_t>(heif_image_get_width(image, heif_channel_interleaved));
    const std::uint32_t height =
        static_cast<std::uint32_t>(heif_image_get_height(image, heif_channel_interleaved));
    std::uint8_t header[1078] = {'B', 'M'};
    const std::uint32_t imageBytes = width * 4 * height;
    // Stores `v` little-endian at byte `at` of the header, as BMP requires.
    auto put32 = [&](int at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) header[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    put32(2, 1078 + imageBytes);
    put32(10, 1078);
    put32(14, 40);
    put32(18, width);
    put32(22, height);
    header[26] = 1;
    header[28] = 32;
    put32(34, imageBytes);
    std::fwrite(header, 1, sizeof header, file);
    std::vector<std::uint8_t> row(width * 4);
    // A positive height in the header means rows run from bottom to top, so rows are written
    // starting from the last one. `y-- > 0` ends after row 0 without the unsigned counter going
    // below zero.
    for (std::uint32_t y = height; y-- > 0;) {
        const std::uint8_t* s = plane + static_cast<std::size_t>(y) * stride;
        for (std::uint32_t x = 0; x < width; ++x) {
            // BMP stores blue, green, red, alpha, so red and blue are swapped from libheif's RGBA.
            row[4 * x] = s[4 * x + 2];
            row[4 * x + 1] = s[4 * x + 1];
            row[4 * x + 2] = s[4 * x];
            row[4 * x + 3] = s[4 * x + 3];
        }
        std::fwrite(row.data(), 1, row.size(), file);
    }
    return true;
}

}  // namespace

bool FloorConvert(const std::string& input, const std::string& output, const std::string& format,
                  int quality, bool defaultPng) {
    Decoded decoded;
    bool ok = false;
    // An unknown format leaves `ok` false, so the function returns before any output file is
    // created.
    if (format == "jpg") {
        // Interleaved 8-bit RGB for deep sources is libheif's own reduction to 8 bits.
        ok = Decode(decoded, input, heif_colorspace_YCbCr, heif_chroma_420, heif_colorspace_RGB,
                    heif_chroma_interleaved_RGB, false);
    } else if (format == "png") {
        ok = Decode(decoded, input, heif_colorspace_RGB, heif_chroma_interleaved_RGB,
                    heif_colorspace_RGB, heif_chroma_interleaved_RRGGBB_BE, true);
    } else if (format == "bmp") {
        ok = Decode(decoded, input, heif_colorspace_RGB, heif_chroma_interleaved_RGBA,
                    heif_colorspace_RGB, heif_chroma_interleaved_RGBA, false);
    }
    if (!ok) {
        return false;
    }
    std::FILE* file = std::fopen(output.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    // Only 8-bit sources come back as 4:2:0. Deep ones were decoded to interleaved RGB and need
    // the scanline writer.
    const bool deepJpeg =
        format == "jpg" && heif_image_get_chroma_format(decoded.image) != heif_chroma_420;
    if (format == "jpg")
        ok = deepJpeg ? WriteJpegFromRgb(decoded.image, file, quality)
                      : WriteJpeg(decoded.image, file, quality);
    if (format == "png") ok = WritePng(decoded.image, file, defaultPng);
    if (format == "bmp") ok = WriteBmp(decoded.image, file);
    // A failed fclose counts as a failure even when the writer succeeded, since buffered bytes may
    // not have reached the file.
    return std::fclose(file) == 0 && ok;
}
