#include "convert/conversion_task.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "convert/encoder.h"
#include "convert/heif_file_reader.h"
#include "convert/heif_handles.h"

namespace {

constexpr int kFileTypeBytes = 12;
// Exif and ICC blocks a file declares beyond this are refused before anything is allocated for
// them, as well-known image libraries do.
constexpr std::size_t kMaxMetadataBlockBytes = std::size_t{64} * 1024 * 1024;

// Jobs decoding right now; they share the cores for libheif's tile threads.
std::atomic<int> runningJobs{0};

class RunningJob {
  public:
    RunningJob() { ++runningJobs; }
    ~RunningJob() { --runningJobs; }
    RunningJob(const RunningJob&) = delete;
    RunningJob& operator=(const RunningJob&) = delete;
};

// Jobs started by StartConversionJob whose threads have not ended, for a quit that waits for them.
// Never destroyed: job threads may outlive the program's static objects.
class LiveJobCount {
  public:
    void Add(int change) {
        std::lock_guard<std::mutex> guard(lock_);
        count_ += change;
        if (count_ == 0) none_.notify_all();
    }
    bool WaitForNone(std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> guard(lock_);
        return none_.wait_for(guard, limit, [this] { return count_ == 0; });
    }

  private:
    std::mutex lock_;
    std::condition_variable none_;
    int count_ = 0;
};

LiveJobCount& LiveJobs() {
    static auto* jobs = new LiveJobCount;
    return *jobs;
}

// libheif decodes grid tiles on its own threads. Jobs running together share the cores; a job
// keeps at least two threads because the count is fixed when it starts, and the last job of a
// batch, running alone, would otherwise decode a large grid on one core.
int DecodingThreadsPerJob() {
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    if (cores <= 1) {
        return 0;  // tiles on the job's own thread
    }
    const int running = std::max(1, runningJobs.load());
    return std::max(2, (cores + running - 1) / running);
}

// The job's lines go to its reporter. A failed job's reason is the line that told of the failure,
// or, when the writer failed, the writer's own last line, which says more.
class JobLines {
  public:
    explicit JobLines(const JobReporter& reporter)
        : reporter_(reporter ? reporter : JobReporter(ReportToStandardStreams)) {}

    void Fail(const std::string& line) {
        reason_ = WithoutNewline(line);
        reporter_(JobStream::kError, line);
    }
    void WriterFailed(const std::string& line) {
        const std::string writerReason = writerSaid_;
        Fail(line);
        if (!writerReason.empty()) reason_ = writerReason;
    }
    void Output(const std::string& line) { reporter_(JobStream::kOutput, line); }
    // The writer's lines pass through here, so that its last one is kept.
    JobReporter ForWriter() {
        return [this](JobStream stream, const std::string& line) {
            if (stream == JobStream::kError) writerSaid_ = WithoutNewline(line);
            reporter_(stream, line);
        };
    }
    const std::string& Reason() const { return reason_; }

  private:
    static std::string WithoutNewline(const std::string& line) {
        return line.substr(0, line.find_last_not_of('\n') + 1);
    }

    JobReporter reporter_;
    std::string reason_;
    std::string writerSaid_;
};

std::unique_ptr<Encoder> EncoderFor(const ConversionTask& task) {
    const auto format = ParseOutputFormat(task.format);
    return format ? EncoderFor(*format, task.quality, task.keepExif) : nullptr;
}

void InitialiseLibheifOnce() {
    static std::once_flag once;
    std::call_once(once, [] { heif_init(nullptr); });
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The picture of a file is its primary image; a file that names none falls back to its first
// top-level image.
HeifHandlePtr PictureHandle(heif_context* context, int imageCount, heif_error& error) {
    heif_image_handle* handle = nullptr;
    error = heif_context_get_primary_image_handle(context, &handle);
    if (error.code == heif_error_Ok && handle != nullptr) {
        return HeifHandlePtr(handle);
    }
    std::vector<heif_item_id> ids(static_cast<std::size_t>(imageCount));
    if (heif_context_get_list_of_top_level_image_IDs(context, ids.data(), imageCount) < 1) {
        return nullptr;
    }
    handle = nullptr;
    error = heif_context_get_image_handle(context, ids[0], &handle);
    return HeifHandlePtr(error.code == heif_error_Ok ? handle : nullptr);
}

std::string TooLargeLine(std::int64_t width, std::int64_t height) {
    return "Image is too large to convert: " + std::to_string(width) + " x " +
           std::to_string(height) + "\n";
}

// Why the picture is not decoded ("" when it may be): a canvas, coded size (ispe) or size after
// transformations beyond the pixel cap (the line gives the size that was refused), or no size at
// all.
std::string SizeRefusal(const HeifFileInput& file, const heif_image_handle* handle) {
    if (std::string canvas = OversizedCanvas(file.canvases); !canvas.empty()) return canvas;
    const int codedWidth = heif_image_handle_get_ispe_width(handle);
    const int codedHeight = heif_image_handle_get_ispe_height(handle);
    if (ExceedsPixelCap(codedWidth, codedHeight)) return TooLargeLine(codedWidth, codedHeight);
    const int width = heif_image_handle_get_width(handle);
    const int height = heif_image_handle_get_height(handle);
    if (width <= 0 || height <= 0) return "Image has no size\n";
    if (ExceedsPixelCap(width, height)) return TooLargeLine(width, height);
    return {};
}

// Exif and ICC blocks larger than any real photo carries fail the task before they are read.
std::string MetadataRefusal(const heif_image_handle* handle) {
    const std::size_t icc = heif_image_handle_get_raw_color_profile_size(handle);
    if (icc > kMaxMetadataBlockBytes) {
        return "Colour profile too large: " + std::to_string(icc) + " bytes\n";
    }
    const int count = heif_image_handle_get_number_of_metadata_blocks(handle, "Exif");
    std::vector<heif_item_id> ids(static_cast<std::size_t>(std::max(0, count)));
    heif_image_handle_get_list_of_metadata_block_IDs(handle, "Exif", ids.data(), count);
    for (const heif_item_id id : ids) {
        const std::size_t size = heif_image_handle_get_metadata_size(handle, id);
        if (size > kMaxMetadataBlockBytes) {
            return "Exif block too large: " + std::to_string(size) + " bytes\n";
        }
    }
    return {};
}

// Steps from reading the file to the written output; diagnostics on standard error. The
// context and the input stream stay with the caller, which frees them after the final
// notification.
bool Convert(const ConversionTask& task, Encoder& encoder, HeifFileInput& file,
             HeifContextPtr& context, std::unique_ptr<std::FILE, FileCloser>& input,
             JobLines& lines) {
    InitialiseLibheifOnce();
    context.reset(heif_context_alloc());
    if (!context) {
        lines.Fail("Could not create HEIF context\n");
        return false;
    }
    heif_context_set_max_decoding_threads(context.get(), DecodingThreadsPerJob());

    heif_error error = ReadHeifFile(context.get(), task.inputPath, file);
    if (!file.refusal.empty()) {
        lines.Fail(file.refusal);
        return false;
    }
    if (error.code != heif_error_Ok) {
        lines.Fail("Could not read HEIF file: " + HeifErrorText(error) + "\n");
        return false;
    }

    input.reset(std::fopen(task.inputPath.c_str(), "rb"));
    std::uint8_t header[kFileTypeBytes] = {};
    if (!input || std::fread(header, 1, sizeof header, input.get()) != sizeof header) {
        lines.Fail("Could not read the header of the HEIF file\n");
        return false;
    }
    switch (heif_check_filetype(header, kFileTypeBytes)) {
        case heif_filetype_no:
            lines.Fail("Input file is not an HEIF file\n");
            return false;
        case heif_filetype_yes_unsupported:
            lines.Fail("Input file is an unsupported HEIF file type\n");
            return false;
        default:
            break;
    }

    const int imageCount = heif_context_get_number_of_top_level_images(context.get());
    if (imageCount <= 0) {
        lines.Fail("File doesn't contain any images\n");
        return false;
    }
    HeifHandlePtr handle = PictureHandle(context.get(), imageCount, error);
    if (!handle) {
        lines.Fail("Could not read HEIF image 0: " + HeifErrorText(error) + "\n");
        return false;
    }

    if (const std::string refusal = SizeRefusal(file, handle.get()); !refusal.empty()) {
        lines.Fail(refusal);
        return false;
    }
    if (const std::string refusal = MetadataRefusal(handle.get()); !refusal.empty()) {
        lines.Fail(refusal);
        return false;
    }

    const bool hasAlpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
    HeifDecodingOptionsPtr options(heif_decoding_options_alloc());
    encoder.PrepareDecodingOptions(handle.get(), options.get());
    const int bitDepth = heif_image_handle_get_luma_bits_per_pixel(handle.get());
    if (bitDepth < 0) {
        lines.Fail("Input image has undefined bit-depth\n");
        return false;
    }

    heif_image* decoded = nullptr;
    error = heif_decode_image(handle.get(), &decoded, encoder.ColorspaceFor(hasAlpha),
                              encoder.ChromaFor(hasAlpha, bitDepth), options.get());
    options.reset();
    HeifImagePtr image(decoded);
    if (error.code != heif_error_Ok || !image) {
        lines.Fail("Could not decode HEIF image: 0: " + HeifErrorText(error) + "\n");
        return false;
    }

    if (!encoder.WriteImage(handle.get(), image.get(), task.outputPath)) {
        lines.WriterFailed("could not write image\n");
        return false;
    }
    lines.Output("Written to " + task.outputPath + "\n");
    return true;
}

}  // namespace

bool ConversionTask::Start(HWND owner_, const std::string& inputPath_,
                           const std::string& outputPath_, const std::string& format_,
                           std::int32_t quality_, bool keepExif_, std::int32_t taskId_) {
    owner = owner_;
    inputPath = inputPath_;
    outputPath = outputPath_;
    format = format_;
    quality = quality_;
    keepExif = keepExif_;
    taskId = taskId_;
    return StartConversionJob(*this);
}

bool StartConversionJob(const ConversionTask& task) {
    LiveJobs().Add(1);
    try {
        std::thread([job = task] {
            RunConversionJob(job);
            LiveJobs().Add(-1);
        }).detach();
    } catch (const std::system_error&) {
        LiveJobs().Add(-1);
        return false;
    }
    return true;
}

bool WaitForConversionJobs(std::chrono::milliseconds limit) {
    return LiveJobs().WaitForNone(limit);
}

void RunConversionJob(const ConversionTask& task) {
    PostTaskStatus(task.owner, task.taskId, STATUS_PROCESSING);
    JobLines lines(task.report);
    RunningJob running;
    // Declared in reverse order of their clean-up: the context goes first, the input stream last;
    // the mended file bytes the context reads in place outlive it.
    std::unique_ptr<std::FILE, FileCloser> input;
    std::unique_ptr<Encoder> encoder = EncoderFor(task);
    HeifFileInput file;
    HeifContextPtr context;
    bool written = false;
    if (!encoder) {
        lines.Fail("Unknown output format: " + task.format + "\n");
    } else {
        encoder->SetReporter(lines.ForWriter());
        // The thread is detached: an exception leaving it would end the whole program, so
        // running out of memory mid-way fails this task only.
        try {
            written = Convert(task, *encoder, file, context, input, lines);
        } catch (const std::exception& error) {
            lines.Fail(std::string("Conversion stopped: ") + error.what() + "\n");
        }
    }
    PostTaskStatus(task.owner, task.taskId, written ? STATUS_SUCCEEDED : STATUS_FAILED,
                   written ? std::string() : lines.Reason());
}
