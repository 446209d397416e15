/*
 * Test helpers for the conversion tests: they find corpus files, make and remove a private
 * temporary folder per test, run one conversion job on the calling thread, and read the results
 * back as raw bytes, PNG, JPEG or Exif orientation. RunJob is the main path: it fills a
 * ConversionTask for a throwaway window, runs RunConversionJob while capturing standard error,
 * then drains that window's status messages through CollectStatuses, which takes ownership of each
 * TaskStatus record and deletes it. WriteHeif builds small HEIF inputs with libheif, and
 * DecodeWithLibheif gives reference pixels to compare outputs against. The readers return an empty
 * result or a zero width on failure instead of aborting the test.
 */
#include "convert_test_support.h"

#include <gtest/gtest.h>
#include <libheif/heif.h>
#include <png.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

#include "platform/message_queue.h"

namespace convert_test {

namespace fs = std::filesystem;

std::string CorpusPath(const std::string& relative) {
    // PALOMARIX_CORPUS_DIR comes from the build; the relative path is joined to it with a slash.
    return std::string(PALOMARIX_CORPUS_DIR) + "/" + relative;
}

ScratchFolder::ScratchFolder() {
    std::random_device random;
    // The process id and a random number keep folders apart across parallel test processes and
    // within one process.
    folder_ = fs::temp_directory_path() /
              ("palomarix-convert-" + std::to_string(::getpid()) + "-" + std::to_string(random()));
    fs::create_directories(folder_);
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    // Uses the error_code overload so that a failed removal cannot throw out of a destructor.
    fs::remove_all(folder_, ignored);
}

std::vector<std::string> ScratchFolder::Entries() const {
    std::vector<std::string> names;
    // Names come in directory iteration order, which is unspecified, so callers compare only
    // against empty or single-entry lists.
    for (const auto& entry : fs::directory_iterator(folder_)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

namespace {
// Window procedure for RunJob's owner; statuses are taken off the queue by CollectStatuses instead
// of being dispatched.
LRESULT IgnoreMessages(HWND, UINT, WPARAM, LPARAM) {
    return 0;
}
}  // namespace

std::vector<TaskStatus> CollectStatuses(HWND owner, std::size_t count, int timeoutMs) {
    std::vector<TaskStatus> statuses;
    MSG msg;
    // Stops once count statuses are in or when no message arrives within timeoutMs; other messages
    // taken off the queue are dropped undispatched.
    while (statuses.size() < count && GetMessageTimeout(&msg, timeoutMs)) {
        if (msg.message == WM_TASK_STATUS && msg.hwnd == owner) {
            auto* status = reinterpret_cast<TaskStatus*>(msg.wParam);
            // The receiver owns the TaskStatus sent in wParam, so it copies the record and then
            // deletes it.
            statuses.push_back(*status);
            delete status;
        }
    }
    return statuses;
}

JobOutcome RunJob(const std::string& input, const std::string& output, const std::string& format,
                  int quality, bool keepExif, int taskId) {
    HWND owner = CreateWindowHandle(IgnoreMessages);
    ConversionTask task;
    task.owner = owner;
    task.inputPath = input;
    task.outputPath = output;
    task.format = format;
    task.quality = quality;
    task.keepExif = keepExif;
    task.taskId = taskId;
    // Only the job's own standard error is captured, to become outcome.errors.
    testing::internal::CaptureStderr();
    RunConversionJob(task);
    JobOutcome outcome;
    outcome.errors = testing::internal::GetCapturedStderr();
    // Anything beyond two would be a fault: wait a moment for a stray third.
    outcome.notifications = CollectStatuses(owner, 3, 50);
    // The window goes only after the queue is drained, so no status record of this job is left
    // waiting for it.
    DestroyWindowHandle(owner);
    return outcome;
}

void WriteHeif(const std::string& path, const HeifFixture& f) {
    heif_context* context = heif_context_alloc();
    heif_image* image = nullptr;
    const heif_chroma chroma = f.alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB;
    ASSERT_EQ(heif_image_create(f.width, f.height, heif_colorspace_RGB, chroma, &image).code,
              heif_error_Ok);
    ASSERT_EQ(heif_image_add_plane(image, heif_channel_interleaved, f.width, f.height, 8).code,
              heif_error_Ok);
    int stride = 0;
    // The plane stride can exceed width times channels, so rows are addressed by stride.
    std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    const int channels = f.alpha ? 4 : 3;
    for (int y = 0; y < f.height; ++y) {
        for (int x = 0; x < f.width; ++x) {
            std::uint8_t* p = plane + y * stride + x * channels;
            // Red rises across the width and green down the height; max(1, ...) avoids dividing by
            // zero for a one-pixel side. For width 3, x = 0, 1, 2 gives 0, 127, 255.
            p[0] = static_cast<std::uint8_t>(x * 255 / std::max(1, f.width - 1));
            p[1] = static_cast<std::uint8_t>(y * 255 / std::max(1, f.height - 1));
            // Blue is cast to 8 bits, so it wraps once x+y passes 63.
            p[2] = static_cast<std::uint8_t>((x + y) * 4);
            // Alpha falls by 3 per column from 255.
            if (f.alpha) p[3] = static_cast<std::uint8_t>(255 - x * 3);
        }
    }
    // An empty icc means no profile is attached; otherwise it is stored as a raw "prof" profile.
    if (!f.icc.empty()) {
        ASSERT_EQ(heif_image_set_raw_color_profile(image, "prof", f.icc.data(), f.icc.size()).code,
                  heif_error_Ok);
    }
    heif_encoder* encoder = nullptr;
    ASSERT_EQ(heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code,
              heif_error_Ok);
    // Fixed quality 90 with libheif's encoder logging turned off.
    heif_encoder_set_lossy_quality(encoder, 90);
    heif_encoder_set_logging_level(encoder, 0);
    heif_image_handle* handle = nullptr;
    ASSERT_EQ(heif_context_encode_image(context, image, encoder, nullptr, &handle).code,
              heif_error_Ok);
    if (!f.exif.empty()) {
        // The Exif block is attached to the encoded image handle, so it has to come after
        // encoding.
        ASSERT_EQ(heif_context_add_exif_metadata(context, handle, f.exif.data(),
                                                 static_cast<int>(f.exif.size()))
                      .code,
                  heif_error_Ok);
    }
    ASSERT_EQ(heif_context_write_to_file(context, path.c_str()).code, heif_error_Ok);
    heif_image_handle_release(handle);
    heif_encoder_release(encoder);
    heif_image_release(image);
    heif_context_free(context);
}

DecodedImage DecodeWithLibheif(const std::string& path, bool alpha, bool sixteenBit) {
    DecodedImage out;
    heif_context* context = heif_context_alloc();
    heif_image_handle* handle = nullptr;
    heif_image* image = nullptr;
    // The chroma chooses 8-bit or 16-bit big-endian interleaved samples, with or without alpha.
    const heif_chroma chroma =
        sixteenBit
            ? (alpha ? heif_chroma_interleaved_RRGGBBAA_BE : heif_chroma_interleaved_RRGGBB_BE)
            : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    // The steps short-circuit, so any failure leaves out default-constructed and empty.
    if (heif_context_read_from_file(context, path.c_str(), nullptr).code == heif_error_Ok &&
        heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok &&
        heif_decode_image(handle, &image, heif_colorspace_RGB, chroma, nullptr).code ==
            heif_error_Ok) {
        out.width = heif_image_get_width(image, heif_channel_interleaved);
        out.height = heif_image_get_height(image, heif_channel_interleaved);
        out.channels = alpha ? 4 : 3;
        out.bytesPerSample = sixteenBit ? 2 : 1;
        int stride = 0;
        const std::uint8_t* plane =
            heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
        // Only row bytes are copied from each line, dropping stride padding; for example, 29
        // pixels of 8-bit RGBA give 116 bytes per row.
        const std::size_t row =
            static_cast<std::size_t>(out.width) * out.channels * out.bytesPerSample;
        for (int y = 0; y < out.height; ++y) {
            out.pixels.insert(out.pixels.end(), plane + y * stride, plane + y * stride + row);
        }
    }
    // Releases only what was actually obtained; the context always exists.
    if (image) heif_image_release(image);
    if (handle) heif_image_handle_release(handle);
    heif_context_free(context);
    return out;
}

PngFile ReadPng(const std::string& path) {
    PngFile out;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    // A file that cannot be opened gives a default PngFile.
    if (file == nullptr) return out;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng jumps back here on any read error; a width of 0 then marks the failure.
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        out.width = 0;
        return out;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    out.width = static_cast<int>(png_get_image_width(png, info));
    out.height = static_cast<int>(png_get_image_height(png, info));
    out.bitDepth = png_get_bit_depth(png, info);
    out.colorType = png_get_color_type(png, info);
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 profileLength = 0;
    // The profile bytes are copied only when the file has an iCCP chunk.
    if (png_get_iCCP(png, info, &name, &compression, &profile, &profileLength) != 0) {
        out.icc = Bytes(profile, profile + profileLength);
    }
    // No transformations are requested, so rows keep the file's own layout, and 16-bit samples
    // stay two bytes each.
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    out.pixels.resize(rowBytes * static_cast<std::size_t>(out.height));
    for (int y = 0; y < out.height; ++y) {
        // Rows are read one at a time into a single contiguous buffer at rowBytes spacing.
        png_read_row(png, out.pixels.data() + rowBytes * static_cast<std::size_t>(y), nullptr);
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return out;
}

namespace {
// base comes first so that the jpeg_error_mgr pointer libjpeg holds can be cast back to the whole
// struct.
struct TestJpegErrors {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};
void TestJpegErrorExit(j_common_ptr cinfo) {
    // Replaces libjpeg's default error exit with a jump back into ReadJpeg.
    std::longjmp(reinterpret_cast<TestJpegErrors*>(cinfo->err)->jump, 1);
}
}  // namespace

JpegFile ReadJpeg(const std::string& path, bool decodePixels) {
    JpegFile out;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return out;
    jpeg_decompress_struct cinfo{};
    TestJpegErrors errors{};
    cinfo.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = TestJpegErrorExit;
    // After any libjpeg error the caller gets an empty JpegFile.
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_decompress(&cinfo);
        std::fclose(file);
        return JpegFile{};
    }
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, file);
    // Keeps every APP0 to APP15 segment, up to 0xFFFF bytes each, so tests can inspect Exif and
    // ICC segments.
    for (int m = 0; m < 16; ++m) jpeg_save_markers(&cinfo, JPEG_APP0 + m, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);
    out.width = static_cast<int>(cinfo.image_width);
    out.height = static_cast<int>(cinfo.image_height);
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m != nullptr; m = m->next) {
        out.markers.push_back(JpegMarker{m->marker, Bytes(m->data, m->data + m->data_length)});
    }
    if (decodePixels) {
        // Forcing RGB output gives three bytes per pixel even for grayscale files.
        cinfo.out_color_space = JCS_RGB;
        jpeg_start_decompress(&cinfo);
        const std::size_t row = static_cast<std::size_t>(cinfo.output_width) * 3;
        out.rgb.resize(row * cinfo.output_height);
        while (cinfo.output_scanline < cinfo.output_height) {
            // Each scanline is decoded into its own row offset, one line per call.
            JSAMPROW rowPointer = out.rgb.data() + row * cinfo.output_scanline;
            jpeg_read_scanlines(&cinfo, &rowPointer, 1);
        }
        jpeg_finish_decompress(&cinfo);
    }
    jpeg_destroy_decompress(&cinfo);
    std::fclose(file);
    return out;
}

Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const Bytes& bytes) {
    // Truncates any existing file before writing.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Builds the smallest TIFF block that carries one Orientation tag: an 8-byte header, an IFD at
// offset 8 with one SHORT entry of count 1, and a zero next-IFD offset, 26 bytes in all.
Bytes TiffWithOrientation(bool bigEndian, std::uint16_t orientation) {
    Bytes t;
    auto u16 = [&](std::uint16_t v) {
        if (bigEndian) {
            t.push_back(v >> 8);
            t.push_back(v & 0xFF);
        } else {
            t.push_back(v & 0xFF);
            t.push_back(v >> 8);
        }
    };
    auto u32 = [&](std::uint32_t v) {
        if (bigEndian) {
            u16(v >> 16);
            u16(v & 0xFFFF);
        } else {
            u16(v & 0xFFFF);
            u16(v >> 16);
        }
    };
    // II or MM selects the byte order, and 42 is the TIFF magic number.
    t.push_back(bigEndian ? 'M' : 'I');
    t.push_back(bigEndian ? 'M' : 'I');
    u16(42);
    u32(8);
    u16(1);       // one entry
    u16(0x0112);  // Orientation
    u16(3);       // SHORT
    u32(1);
    // A SHORT value fills the first two bytes of the four-byte value field; the u16(0) pads the
    // rest.
    u16(orientation);
    u16(0);
    u32(0);  // no IFD1
    return t;
}

int OrientationInApp1(const Bytes& p) {
    // Expects an APP1 payload of "Exif" and two zero bytes followed by TIFF data; 14 bytes is that
    // 6-byte prefix plus the 8-byte TIFF header. Returns 0 when there is no orientation to report.
    if (p.size() < 14 || std::string(p.begin(), p.begin() + 6) != std::string("Exif\0\0", 6)) {
        return 0;
    }
    const std::uint8_t* t = p.data() + 6;
    const std::size_t size = p.size() - 6;
    // An M first byte means big-endian; anything else is read as little-endian.
    const bool be = t[0] == 'M';
    auto u16 = [&](std::size_t at) -> unsigned {
        return be ? (t[at] << 8 | t[at + 1]) : (t[at + 1] << 8 | t[at]);
    };
    auto u32 = [&](std::size_t at) -> std::size_t {
        return be ? (u16(at) << 16 | u16(at + 2)) : (u16(at + 2) << 16 | u16(at));
    };
    // The offset to IFD0 is counted from the start of the TIFF data, not from the Exif prefix.
    const std::size_t ifd = u32(4);
    if (ifd + 2 > size) return 0;
    const unsigned count = u16(ifd);
    // The loop ends at the entry count or at the first entry that would run past the data.
    for (unsigned i = 0; i < count && ifd + 2 + 12 * (i + 1) <= size; ++i) {
        const std::size_t e = ifd + 2 + 12 * i;
        // The value sits 8 bytes into the entry; for TiffWithOrientation(false, 6), IFD0 is at 8,
        // the entry at 10, and the value 6 is read at 18.
        if (u16(e) == 0x0112) return static_cast<int>(u16(e + 8));
    }
    return 0;
}

}  // namespace convert_test
