/*
 * Runs one headless batch. The inputs are expanded into image items, and the stored settings are
 * merged with command-line overrides. A task queue is then created, and its status messages arrive
 * at a message-only window. The window procedure finds the shared BatchState through the window's
 * user data, passes each status to the queue, prints a line per finished file and sets the over
 * flag when the queue reports the batch done. RunBatch pumps messages until that flag is set,
 * shuts the queue down, destroys the window and prints the totals.
 */
#include "batch_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common/folders.h"
#include "common/settings_store.h"
#include "common/text_convert.h"
#include "convert/output_format.h"
#include "platform/message_queue.h"
#include "workspace/folder_scan.h"
#include "workspace/task_queue.h"

namespace {

constexpr int kExitConverted = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

void Complain(const std::string& message) {
    std::fprintf(stderr, "palomarix-convert: %s\n", message.c_str());
}

bool IsDirectory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The choices the desktop window would use, overridden by the options.
TaskChoices ChoicesFor(const CliOptions& options) {
    TaskChoices choices;
    // An unparsable stored quality keeps the TaskChoices default.
    choices.format = WideToAnsi(ReadAllowedSetting(kImageFormatKey));
    choices.quality = ParseJpegQuality(WideToAnsi(ReadAllowedSetting(kImageQualityKey)))
                          .value_or(choices.quality);
    // Only a stored "1" keeps Exif; any other stored value leaves it out.
    choices.keepExif = ReadSetting(kImageExifKey) == L"1";

    // Each option replaces the stored choice only when it was given.
    if (options.format) choices.format = *options.format;
    if (options.quality) choices.quality = *options.quality;
    if (options.keepExif) choices.keepExif = *options.keepExif;
    return choices;
}

// Every input as an image; false (after saying why) when an input does not exist or a folder
// cannot be read.
bool CollectImages(const std::vector<std::string>& inputs, std::vector<ImageItem>& images) {
    for (const auto& input : inputs) {
        struct stat info {};
        // One stat call both proves the input exists and gives a single file's size.
        if (::stat(input.c_str(), &info) != 0) {
            Complain("no such file or folder: " + input);
            return false;
        }
        if (S_ISDIR(info.st_mode)) {
            std::vector<ImageItem> found;
            if (!ScanFolderForImages(AnsiToWide(input), found)) {
                Complain("cannot read the folder " + input);
                return false;
            }
            images.insert(images.end(), found.begin(), found.end());
        } else {
            // The name is the text after the last '/', or the whole input when there is none:
            // "a/b/c.heic" gives "c.heic".
            const auto slash = input.rfind('/');
            images.push_back(
                ImageItem{AnsiToWide(slash == std::string::npos ? input : input.substr(slash + 1)),
                          AnsiToWide(input), info.st_size, L""});
        }
    }
    return true;
}

// What the message-only window needs to follow the batch.
struct BatchState {
    std::shared_ptr<TaskQueue> queue;
    std::size_t total = 0;
    std::size_t finished = 0;
    std::size_t failed = 0;
    bool showProgress = false;
    bool over = false;
};

void ReportFinished(BatchState& batch, int taskId, bool succeeded, const std::string& reason) {
    // Counting comes before printing, so the first file reads "[1/N]".
    ++batch.finished;
    if (!succeeded) ++batch.failed;
    const auto item = batch.queue->Item(taskId);
    // A task id the queue no longer returns an item for is printed as its number.
    const std::string source = item ? WideToAnsi(item->sourcePath) : std::to_string(taskId);
    const std::string output = item ? WideToAnsi(item->outputPath) : std::string();
    if (batch.showProgress) std::printf("[%zu/%zu] ", batch.finished, batch.total);
    if (succeeded) {
        std::printf("converted: %s -> %s\n", source.c_str(), output.c_str());
    } else {
        std::printf("failed: %s: %s\n", source.c_str(),
                    reason.empty() ? "conversion failed" : reason.c_str());
    }
    // Flushed per line so that piped output shows each file as soon as it ends.
    std::fflush(stdout);
}

LRESULT BatchWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM) {
    if (message != WM_TASK_STATUS) return 0;
    // Ownership of the posted TaskStatus is taken first, so it is freed on every return below.
    const std::unique_ptr<TaskStatus> status(reinterpret_cast<TaskStatus*>(wParam));
    auto* batch = reinterpret_cast<BatchState*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!batch || !status) return 0;
    // Every status of a known task reaches the queue; only succeeded and failed ones print a line.
    const auto outcome = batch->queue->OnTaskStatus(status->taskId, status->status);
    if (!outcome.known) return 0;
    if (status->status == STATUS_SUCCEEDED || status->status == STATUS_FAILED) {
        ReportFinished(*batch, status->taskId, status->status == STATUS_SUCCEEDED, status->reason);
    }
    if (outcome.batchOver) batch->over = true;
    return 0;
}

}  // namespace

int RunBatch(const CliOptions& options) {
    std::vector<ImageItem> images;
    // A missing input ends the run with the usage status before any setting is read.
    if (!CollectImages(options.inputs, images)) return kExitUsage;

    const TaskChoices choices = ChoicesFor(options);
    std::function<std::wstring()> outputFolder = GetOutputFolder;
    if (options.outputFolder) {
        const std::wstring chosen = AnsiToWide(*options.outputFolder);
        // The chosen folder goes through CreateFolderPath each time the queue asks for it.
        outputFolder = [chosen] { return CreateFolderPath(chosen); };
    }
    // An empty batch counts as success and returns before outputFolder is ever called.
    if (images.empty()) {
        Complain("no HEIF files to convert");
        std::printf("0 converted, 0 failed\n");
        return kExitConverted;
    }
    // Calling outputFolder once here turns an unusable folder into one error before any job
    // starts.
    const std::string firstFolder = WideToAnsi(outputFolder());
    if (!IsDirectory(firstFolder)) {
        Complain("cannot create the output folder " + firstFolder);
        return kExitFailed;
    }

    BatchState batch;
    batch.total = images.size();
    // The "[n/total]" prefix appears only when stdout is a terminal.
    batch.showProgress = ::isatty(STDOUT_FILENO) == 1;
    // The user data points at the BatchState on this stack. The window is destroyed before
    // RunBatch returns, so the pointer stays valid for the window's whole life.
    const HWND window = CreateWindowHandle(BatchWindowProc, reinterpret_cast<LONG_PTR>(&batch));
    batch.queue = TaskQueue::Create(window, options.jobs, outputFolder);
    batch.queue->SetDiagnosticSink([](const std::string&) {});  // the desktop's trace lines
    // One line per file, printed here when it ends: a failure's reason travels with its status.
    batch.queue->SetJobReporter([](JobStream, const std::string&) {});
    batch.queue->SetChoices(choices);
    std::vector<int> ids;
    // Ids keep input order; they are queued only after the scheduler has started.
    for (auto& image : images) ids.push_back(batch.queue->AddImage(std::move(image)));
    batch.queue->StartScheduler();
    batch.queue->QueueTasks(ids);

    // GetMessageW returning false also ends the loop, and files not yet reported then count in
    // neither total.
    MSG msg;
    while (!batch.over && GetMessageW(&msg)) DispatchMessageW(&msg);

    // The queue is shut down while the window it posts to still exists.
    batch.queue->Shutdown();
    DestroyWindowHandle(window);
    // Converted is finished minus failed: 5 finished with 2 failed prints "3 converted, 2 failed".
    std::printf("%zu converted, %zu failed\n", batch.finished - batch.failed, batch.failed);
    return batch.failed == 0 ? kExitConverted : kExitFailed;
}
