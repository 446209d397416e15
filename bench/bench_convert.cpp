// palomarix-bench-convert: converts a folder of real photos through the engine at 1, 2 and 3
// jobs at once and compares it with the floor (decoding plus the bare encoder) and, where they
// are installed, with heif-convert and vips run three at a time.
//
// Usage: palomarix-bench-convert [--repeat N] [--out DIR] [--format jpg|png|bmp] [--ios18-only]
//                               [FOLDER...]
// Default folders: the corpus's phone/ and camera/ photos. The corpus's iOS 18 photo, which the
// engine mends before libheif reads it, gets lines of its own (--ios18-only: those alone). Each
// measurement runs in a child process of its own so that its peak memory is its own; with --repeat
// the best time counts.
#include <fcntl.h>
#include <libheif/heif.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "convert/conversion_task.h"
#include "convert/heif_boxes.h"
#include "convert/heif_file_reader.h"
#include "convert/meta_repair.h"
#include "floor_pipeline.h"
#include "platform/message_queue.h"

// Passed to posix_spawnp so each tool inherits the benchmark's environment, including PATH.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// JPEG quality given to the floor, the engine and heif-convert, and used as vips's Q, so every
// pipeline encodes at the same setting.
constexpr int kQuality = 90;

struct Photo {
    std::string path;
    std::string stem;
    double megapixels;
    int lumaBits;
};

struct Measurement {
    double seconds = 0;
    // The engine and floor runs count their own process; RunTool adds each child reported by wait4
    // as well.
    double cpuSeconds = 0;  // user + system time of all threads and processes
    int converted = 0;
    int failed = 0;
    // Peak resident set size in kilobytes, as getrusage reports it in ru_maxrss.
    long peakKb = 0;
    std::uint64_t outputBytes = 0;
};

// Only files with a HEIF extension (any letter case) that libheif can open and that have a primary
// image are kept. Other files are skipped without a message. Width times height over a million
// gives megapixels, for example 4032 × 3024 gives about 12.2.
std::vector<Photo> FindPhotos(const std::vector<std::string>& folders) {
    std::vector<Photo> photos;
    for (const auto& folder : folders) {
        for (const auto& entry : fs::directory_iterator(folder)) {
            std::string ext = entry.path().extension().string();
            std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
            if (ext != ".heic" && ext != ".heif" && ext != ".hif") continue;
            heif_context* context = heif_context_alloc();
            heif_image_handle* handle = nullptr;
            if (heif_context_read_from_file(context, entry.path().c_str(), nullptr).code ==
                    heif_error_Ok &&
                heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok) {
                photos.push_back({entry.path().string(), entry.path().stem().string(),
                                  heif_image_handle_get_width(handle) * 1.0 *
                                      heif_image_handle_get_height(handle) / 1e6,
                                  heif_image_handle_get_luma_bits_per_pixel(handle)});
                heif_image_handle_release(handle);
            }
            heif_context_free(context);
        }
    }
    // Sorting by path gives every run, and every repeat, the same order of photos.
    std::sort(photos.begin(), photos.end(),
              [](const Photo& a, const Photo& b) { return a.path < b.path; });
    return photos;
}

std::uint64_t FolderBytes(const std::string& folder) {
    std::uint64_t total = 0;
    for (const auto& entry : fs::directory_iterator(folder)) total += entry.file_size();
    return total;
}

// Adds user and system time, each made of whole seconds plus microseconds.
double CpuSeconds(const rusage& usage) {
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
           usage.ru_stime.tv_usec / 1e6;
}

// Runs `body` in a child process with its output silenced; the child's peak memory is its own.
Measurement InChild(const std::function<Measurement()>& body) {
    // The pipe carries the child's Measurement back to the parent as raw bytes. This works because
    // both sides are the same program, fork copies its memory, and the struct holds only plain
    // numbers.
    int channel[2];
    if (pipe(channel) != 0) return {};
    // Flushing first keeps stdio output that is buffered but not yet written from being printed a
    // second time by the child.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        const int quiet = ::open("/dev/null", O_WRONLY);
        dup2(quiet, 1);
        dup2(quiet, 2);
        Measurement m = body();
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        // RUSAGE_SELF covers this child process alone. Keeping the larger value leaves a peak from
        // spawned tools, which RunTool already stored, in place.
        m.peakKb = std::max(m.peakKb, usage.ru_maxrss);
        m.cpuSeconds += CpuSeconds(usage);
        // _exit skips destructors and atexit handlers, so the child does not flush the buffers or
        // tear down the state it copied from the parent.
        if (write(channel[1], &m, sizeof m) != static_cast<ssize_t>(sizeof m)) _exit(1);
        _exit(0);
    }
    close(channel[1]);
    Measurement m;
    // A child that crashed or failed its write sends nothing, and the parent then returns an
    // all-zero Measurement.
    if (read(channel[0], &m, sizeof m) != static_cast<ssize_t>(sizeof m)) m = {};
    close(channel[0]);
    waitpid(child, nullptr, 0);
    return m;
}

template <typename F>
double Seconds(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string FreshFolder(const std::string& root, const std::string& name) {
    const std::string folder = root + "/" + name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// The engine as the task queue drives it: a new job whenever fewer than `jobs` run.
Measurement RunEngine(const std::vector<Photo>& photos, const std::string& format, int jobs,
                      const std::string& folder) {
    Measurement m;
    // The window handle only gives the tasks somewhere to post status messages to. Its window
    // procedure does nothing, because the loop below reads the messages itself.
    HWND owner = CreateWindowHandle([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    m.seconds = Seconds([&] {
        std::size_t next = 0;
        int running = 0;
        // Sized for every photo up front, so no task object moves while its job runs.
        std::vector<ConversionTask> tasks(photos.size());
        // Keeps up to `jobs` conversions in flight. Each finished task lets the next photo start
        // on the following pass.
        while (next < photos.size() || running > 0) {
            while (running < jobs && next < photos.size()) {
                tasks[next].Start(owner, photos[next].path,
                                  folder + "/" + photos[next].stem + "." + format, format, kQuality,
                                  true, static_cast<int>(next));
                ++next;
                ++running;
            }
            MSG msg;
            // If GetMessageW returns false, the loop stops even though tasks may still be running.
            if (!GetMessageW(&msg)) break;
            if (msg.message != WM_TASK_STATUS) continue;
            // Each status arrives as a heap object passed in wParam, and this loop deletes it once
            // read.
            auto* status = reinterpret_cast<TaskStatus*>(msg.wParam);
            // Progress reports do not free a slot. Only a final status lowers `running` and counts
            // the photo as converted or failed.
            if (status->status != STATUS_PROCESSING) {
                --running;
                (status->status == STATUS_SUCCEEDED ? m.converted : m.failed)++;
            }
            delete status;
        }
    });
    DestroyWindowHandle(owner);
    // Output size is measured after the clock stops, so the directory walk is not timed.
    m.outputBytes = FolderBytes(folder);
    return m;
}

Measurement RunFloor(const std::vector<Photo>& photos, const std::string& format, int jobs,
                     const std::string& folder, bool defaultPng) {
    Measurement m;
    // The shared counter is the work queue: each worker claims the next unconverted index until
    // all are taken, so faster workers take more photos.
    std::atomic<std::size_t> next{0};
    std::atomic<int> converted{0};
    m.seconds = Seconds([&] {
        std::vector<std::thread> workers;
        for (int j = 0; j < jobs; ++j) {
            workers.emplace_back([&] {
                for (std::size_t i; (i = next++) < photos.size();) {
                    converted +=
                        FloorConvert(photos[i].path, folder + "/" + photos[i].stem + "." + format,
                                     format, kQuality, defaultPng);
                }
            });
        }
        for (auto& w : workers) w.join();
    });
    m.converted = converted;
    // Any photo for which FloorConvert returned false counts as failed.
    m.failed = static_cast<int>(photos.size()) - m.converted;
    m.outputBytes = FolderBytes(folder);
    return m;
}

bool OnPath(const std::string& tool) {
    // Uses the shell's `command -v`, which succeeds only when the name is found on PATH.
    return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// An external program per photo, `jobs` at a time; the peak is the largest single process.
Measurement RunTool(
    const std::vector<Photo>& photos, const std::string& format, int jobs,
    const std::string& folder,
    const std::function<std::vector<std::string>(const Photo&, const std::string&)>& command) {
    Measurement m;
    // The file actions send each tool's stdout and stderr to /dev/null.
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    m.seconds = Seconds([&] {
        std::size_t next = 0;
        int running = 0;
        while (next < photos.size() || running > 0) {
            while (running < jobs && next < photos.size()) {
                auto args = command(photos[next], folder + "/" + photos[next].stem + "." + format);
                std::vector<char*> argv;
                for (auto& a : args) argv.push_back(a.data());
                argv.push_back(nullptr);
                pid_t pid;
                // posix_spawnp searches PATH for argv[0]. A spawn that fails counts as a failure
                // at once and takes no slot.
                if (posix_spawnp(&pid, argv[0], &quiet, nullptr, argv.data(), environ) == 0)
                    ++running;
                else
                    ++m.failed;
                ++next;
            }
            int status = 0;
            rusage usage{};
            // Waits for whichever child ends first and gets that child's own usage, so peakKb is
            // the largest single process. The call returns -1 once no child is left, which ends
            // the loop.
            if (wait4(-1, &status, 0, &usage) <= 0) break;
            --running;
            m.peakKb = std::max(m.peakKb, usage.ru_maxrss);
            m.cpuSeconds += CpuSeconds(usage);
            (WIFEXITED(status) && WEXITSTATUS(status) == 0 ? m.converted : m.failed)++;
        }
    });
    posix_spawn_file_actions_destroy(&quiet);
    m.outputBytes = FolderBytes(folder);
    return m;
}

// Each repeat runs in a fresh child. The fastest run is kept, together with the highest peak among
// the runs that were fastest at their turn.
Measurement Best(int repeat, const std::function<Measurement()>& run) {
    Measurement best;
    for (int r = 0; r < repeat; ++r) {
        const Measurement m = InChild(run);
        if (r == 0 || m.seconds < best.seconds) {
            const long peak = std::max(best.peakKb, m.peakKb);
            best = m;
            best.peakKb = peak;
        }
    }
    return best;
}

// Wall time is what a user waits; CPU time is steadier on a machine that other work shares.
void PrintRow(const std::string& name, int jobs, const Measurement& m, double megapixels,
              const Measurement& floor) {
    // Rates are per second of wall time, and the last three columns compare wall and CPU time with
    // the floor at the same job count.
    const int images = m.converted + m.failed;
    std::printf("  %-16s %4d %8.2f %7.2f %7.1f %8.0f %10.1f %6d %8.3f %8.2f %8.3f\n", name.c_str(),
                jobs, m.seconds, images / m.seconds, megapixels / m.seconds, m.peakKb / 1024.0,
                m.outputBytes / 1048576.0, m.failed, m.seconds / floor.seconds, m.cpuSeconds,
                m.cpuSeconds / floor.cpuSeconds);
}

// Returns an empty vector when the file cannot be opened or read in full.
std::vector<std::uint8_t> ReadWholeFile(const std::string& path) {
    std::vector<std::uint8_t> bytes(fs::file_size(path));
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr || std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
        bytes.clear();
    }
    if (file != nullptr) std::fclose(file);
    return bytes;
}

// The file with its meta box mended once, written beside the outputs; empty when there is
// nothing to mend.
std::string MendedCopy(const std::string& path, const std::string& folder) {
    std::vector<std::uint8_t> bytes = ReadWholeFile(path);
    // Only top-level boxes are searched, and only the first meta box is handled. If the box list
    // cannot be read, no copy is made.
    const auto top = ReadChildBoxes(bytes.data(), 0, bytes.size());
    if (!top) return {};
    for (const BoxSpan& box : *top) {
        if (box.type != FourCc("meta")) continue;
        const std::vector<std::uint8_t> metaBox(bytes.begin() + static_cast<long>(box.offset),
                                                bytes.begin() + static_cast<long>(box.End()));
        const auto meta = ParseMetaBox(metaBox);
        // Returns empty when the meta box does not parse or the repair has nothing to change, so
        // no copy is written.
        const auto mended = meta ? RepairMetaForLibheif(metaBox, *meta, box.offset) : std::nullopt;
        if (!mended) return {};
        // The mended meta box is written back at the original box's offset in the full file bytes.
        std::copy(mended->begin(), mended->end(), bytes.begin() + static_cast<long>(box.offset));
        const std::string copy = folder + "/mended.heic";
        std::FILE* file = std::fopen(copy.c_str(), "wb");
        const bool written =
            file != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        if (file != nullptr) std::fclose(file);
        return written ? copy : std::string();
    }
    return {};
}

// Seconds per read into a fresh context: through the engine's reader (finding, parsing and
// mending the meta box, reading the file into memory, libheif reading that), or libheif alone
// reading the mended bytes already in memory. The difference is what mending costs.
double SecondsPerRead(const std::string& path, const std::vector<std::uint8_t>* mended, int times) {
    return Seconds([&] {
               for (int i = 0; i < times; ++i) {
                   heif_context* context = heif_context_alloc();
                   HeifFileInput input;
                   if (mended == nullptr) {
                       ReadHeifFile(context, path, input);
                   } else {
                       // The context reads straight from `mended`, so that buffer must stay alive
                       // until the context is freed.
                       heif_context_read_from_memory_without_copy(context, mended->data(),
                                                                  mended->size(), nullptr);
                   }
                   heif_context_free(context);
               }
           }) /
           times;
}

// An iPhone photo of iOS 18 or later: the engine mends its meta box before libheif reads it.
// The floor converts a copy mended beforehand, so the difference is the mending; the reads
// alone show what mending costs against a whole conversion.
void BenchToneMapPhoto(const std::vector<std::string>& formats, int repeat,
                       const std::string& outRoot) {
    const std::string path =
        std::string(PALOMARIX_CORPUS_DIR) + "/unsupported/iphone_ios18_tmap_mattes.heic";
    if (!fs::exists(path)) return;
    const std::string mended = MendedCopy(path, FreshFolder(outRoot, "ios18-mended"));
    if (mended.empty()) {
        std::printf("\niOS 18 photo: nothing to mend\n");
        return;
    }
    // The size is fixed here instead of read from the file, and the bit depth is taken as 8.
    const Photo photo{path, "ios18", 5712.0 * 4284 / 1e6, 8};
    // The floor gets the mended copy, since libheif reads that one without help, while the engine
    // gets the original.
    const Photo floorPhoto{mended, "ios18", photo.megapixels, 8};
    std::printf("\niPhone iOS 18 photo with a tone map (%.1f megapixels), one job\n",
                photo.megapixels);
    std::printf("  %-16s %4s %8s %7s %7s %8s %10s %6s %8s %8s %8s\n", "pipeline", "jobs", "wall s",
                "img/s", "MP/s", "peak MB", "output MB", "failed", "x floor", "cpu s", "cpu x fl");
    double conversionSeconds = 0;
    for (const std::string& format : formats) {
        const auto floor = Best(repeat, [&] {
            return RunFloor({floorPhoto}, format, 1, FreshFolder(outRoot, "ios18-floor"), false);
        });
        const auto engine = Best(repeat, [&] {
            return RunEngine({photo}, format, 1, FreshFolder(outRoot, "ios18-engine"));
        });
        PrintRow("floor " + format, 1, floor, photo.megapixels, floor);
        PrintRow("engine " + format, 1, engine, photo.megapixels, floor);
        // Keeps the fastest engine conversion across all formats, which the mending cost is
        // measured against.
        if (conversionSeconds == 0 || engine.seconds < conversionSeconds) {
            conversionSeconds = engine.seconds;
        }
    }
    constexpr int kReads = 50;
    const std::vector<std::uint8_t> mendedBytes = ReadWholeFile(mended);
    // Reads the file five times and discards the time, so the timed runs find it in memory instead
    // of on disk.
    SecondsPerRead(path, nullptr, 5);  // warms the page cache
    const double engineRead = SecondsPerRead(path, nullptr, kReads);
    const double plainRead = SecondsPerRead(path, &mendedBytes, kReads);
    // Clamped at zero, since noise can make the engine read come out faster.
    const double mending = std::max(0.0, engineRead - plainRead);
    std::printf(
        "  read: engine (mending) %.2f ms, libheif on mended bytes in memory %.2f ms; "
        "mending %.2f ms = %.2f%% of the fastest conversion (%.2f s)\n",
        engineRead * 1e3, plainRead * 1e3, mending * 1e3, 100.0 * mending / conversionSeconds,
        conversionSeconds);
}

}  // namespace

int main(int argc, char** argv) {
    int repeat = 1;
    std::string outRoot = (fs::temp_directory_path() / "palomarix-bench-convert").string();
    std::vector<std::string> folders;
    std::vector<std::string> formats = {"jpg", "png", "bmp"};
    bool toneMapOnly = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // A missing or non-numeric count reads as 0 and becomes 1.
        if (arg == "--repeat" && i + 1 < argc)
            repeat = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--out" && i + 1 < argc)
            outRoot = argv[++i];
        else if (arg == "--format" && i + 1 < argc)
            formats = {argv[++i]};
        else if (arg == "--ios18-only")
            toneMapOnly = true;
        else if (!arg.empty() && arg[0] != '-' && fs::is_directory(arg))
            folders.push_back(arg);
        else {
            std::fprintf(stderr,
                         "usage: %s [--repeat N] [--out DIR] [--format jpg|png|bmp] [--ios18-only] "
                         "[FOLDER...]\n",
                         argv[0]);
            return 2;
        }
    }
    if (folders.empty()) {
        folders = {std::string(PALOMARIX_CORPUS_DIR) + "/phone",
                   std::string(PALOMARIX_CORPUS_DIR) + "/camera"};
    }
    // libheif is initialised once here, before any photo is opened.
    heif_init(nullptr);
    if (toneMapOnly) {
        BenchToneMapPhoto(formats, repeat, outRoot);
        fs::remove_all(outRoot);
        return 0;
    }
    const auto photos = FindPhotos(folders);
    double megapixels = 0;
    int deep = 0;
    for (const auto& p : photos) {
        megapixels += p.megapixels;
        // Counts photos with more than 8 luma bits, which take the deep decode path in the floor.
        deep += p.lumaBits > 8;
    }
    std::printf("%zu photos (%d deeper than 8 bits), %.1f megapixels, %u cores, output in %s\n",
                photos.size(), deep, megapixels, std::thread::hardware_concurrency(),
                outRoot.c_str());
    const bool haveHeifConvert = OnPath("heif-convert");
    const bool haveVips = OnPath("vips");

    for (const std::string& format : formats) {
        std::printf("\n%s\n  %-16s %4s %8s %7s %7s %8s %10s %6s %8s %8s %8s\n", format.c_str(),
                    "pipeline", "jobs", "wall s", "img/s", "MP/s", "peak MB", "output MB", "failed",
                    "x floor", "cpu s", "cpu x fl");
        // Keeps each job count's floor so the tools, which always run three jobs at a time, are
        // compared with the three-job floor.
        std::map<int, Measurement> floors;
        for (const int jobs : {1, 2, 3}) {
            const std::string tag = format + "-" + std::to_string(jobs);
            const auto floor = Best(repeat, [&] {
                return RunFloor(photos, format, jobs, FreshFolder(outRoot, "floor-" + tag), false);
            });
            floors[jobs] = floor;
            PrintRow("floor", jobs, floor, megapixels, floor);
            const auto engine = Best(repeat, [&] {
                return RunEngine(photos, format, jobs, FreshFolder(outRoot, "engine-" + tag));
            });
            PrintRow("engine", jobs, engine, megapixels, floor);
            // Only at three PNG jobs: a floor run with libpng's own compression settings, and the
            // engine's output size set against it.
            if (format == "png" && jobs == 3) {
                const auto defaults = Best(1, [&] {
                    return RunFloor(photos, format, jobs, FreshFolder(outRoot, "libpng-default"),
                                    true);
                });
                PrintRow("libpng defaults", jobs, defaults, megapixels, floor);
                std::printf("  engine PNG bytes / libpng-default bytes: %.3f\n",
                            static_cast<double>(engine.outputBytes) /
                                static_cast<double>(defaults.outputBytes));
            }
        }
        if (format == "bmp") continue;  // neither tool writes BMP
        if (haveHeifConvert) {
            const auto m = Best(repeat, [&] {
                return RunTool(photos, format, 3, FreshFolder(outRoot, "heif-convert-" + format),
                               [&](const Photo& p, const std::string& out) {
                                   return std::vector<std::string>{
                                       "heif-convert", "-q", std::to_string(kQuality), p.path, out};
                               });
            });
            PrintRow("heif-convert", 3, m, megapixels, floors[3]);
        }
        if (haveVips) {
            const auto m = Best(repeat, [&] {
                return RunTool(
                    photos, format, 3, FreshFolder(outRoot, "vips-" + format),
                    [&](const Photo& p, const std::string& out) {
                        const std::string target =
                            format == "jpg" ? out + "[Q=" + std::to_string(kQuality) + "]" : out;
                        return std::vector<std::string>{"vips", "copy", p.path, target};
                    });
            });
            PrintRow("vips", 3, m, megapixels, floors[3]);
        }
    }

    BenchToneMapPhoto(formats, repeat, outRoot);

    // Peak memory of three twelve-megapixel jobs at once.
    std::vector<Photo> twelve;
    for (const auto& p : photos) {
        // The first three photos between 11 and 13.5 megapixels, in path order. The section is
        // skipped unless three are found.
        if (p.megapixels > 11 && p.megapixels < 13.5 && twelve.size() < 3) twelve.push_back(p);
    }
    if (twelve.size() == 3) {
        std::printf("\npeak memory, three 12-megapixel jobs at once (%s, %s, %s)\n",
                    twelve[0].stem.c_str(), twelve[1].stem.c_str(), twelve[2].stem.c_str());
        for (const std::string& format : formats) {
            // A single run per format with no repeats; only the peak memory is printed.
            const auto m = InChild([&] {
                return RunEngine(twelve, format, 3, FreshFolder(outRoot, "memory-" + format));
            });
            std::printf("  %s: %.0f MB\n", format.c_str(), m.peakKb / 1024.0);
        }
    }
    fs::remove_all(outRoot);
    return 0;
}
