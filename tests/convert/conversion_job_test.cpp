// The job's contract with the window: two notifications in order, a clean failure for every
// file that cannot be converted, and no file left behind by a failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "convert/conversion_task.h"
#include "convert_test_support.h"
#include "platform/message_queue.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace ct = convert_test;
namespace fs = std::filesystem;

namespace {

void ExpectNotifications(const ct::JobOutcome& outcome, int taskId, std::int32_t finalStatus) {
    ASSERT_EQ(outcome.notifications.size(), 2u) << outcome.errors;
    EXPECT_EQ(outcome.notifications[0].taskId, taskId);
    EXPECT_EQ(outcome.notifications[0].status, STATUS_PROCESSING);
    EXPECT_EQ(outcome.notifications[1].taskId, taskId);
    EXPECT_EQ(outcome.notifications[1].status, finalStatus) << outcome.errors;
}

std::vector<std::string> FilesIn(const std::string& category) {
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(ct::CorpusPath(category))) {
        files.push_back(category + "/" + entry.path().filename().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

// Every broken or unsupported sample ends in exactly two notifications; a failure leaves the
// folder empty (no output, no temporary file) and names its reason on standard error. (The
// iOS 18 photo in the unsupported folder converts: its own test checks it.)
TEST(ConversionJobTest, BrokenAndUnsupportedFilesEndCleanly) {
    std::vector<std::string> files = FilesIn("invalid");
    for (const auto& file : FilesIn("unsupported")) {
        if (file != "unsupported/iphone_ios18_tmap_mattes.heic") files.push_back(file);
    }
    ASSERT_GE(files.size(), 15u);
    for (const auto& file : files) {
        for (const std::string format : {"jpg", "png", "bmp"}) {
            SCOPED_TRACE(file + " -> " + format);
            ct::ScratchFolder folder;
            const std::string output = folder.Path("out." + format);
            const auto outcome = ct::RunJob(ct::CorpusPath(file), output, format);
            ASSERT_EQ(outcome.notifications.size(), 2u);
            EXPECT_EQ(outcome.notifications[0].status, STATUS_PROCESSING);
            if (outcome.notifications[1].status == STATUS_SUCCEEDED) {
                EXPECT_EQ(folder.Entries(), std::vector<std::string>{"out." + format});
            } else {
                EXPECT_EQ(outcome.notifications[1].status, STATUS_FAILED);
                EXPECT_TRUE(folder.Entries().empty());
                EXPECT_FALSE(outcome.errors.empty());
            }
        }
    }
}

TEST(ConversionJobTest, FailureTextsName) {
    struct Case {
        std::string input;
        std::string format;
        std::string expectedText;
    };
    const std::vector<Case> cases = {
        {"invalid/jpeg_named_heic.heic", "png", "Could not read HEIF file: "},
        {"invalid/empty.heic", "jpg", "Could not read HEIF file: "},
        {"invalid/fuzz_iphonex_decode_error.heic", "png", "Could not decode HEIF image: 0: "},
        {"camera/nikon_300x200_nclx.heic", "gif", "Unknown output format: gif\n"},
        {"camera/nikon_300x200_nclx.heic", "JPG", "Unknown output format: JPG\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input + " -> " + c.format);
        ct::ScratchFolder folder;
        const auto outcome = ct::RunJob(ct::CorpusPath(c.input), folder.Path("out"), c.format);
        ExpectNotifications(outcome, 7, STATUS_FAILED);
        EXPECT_NE(outcome.errors.find(c.expectedText), std::string::npos) << outcome.errors;
        EXPECT_TRUE(folder.Entries().empty());
        // The final status carries the same text, without its line end.
        std::string reason = c.expectedText;
        if (reason.back() == '\n') reason.pop_back();
        EXPECT_EQ(outcome.notifications[1].reason.rfind(reason, 0), 0u)
            << outcome.notifications[1].reason;
        EXPECT_EQ(outcome.notifications[1].reason.find('\n'), std::string::npos);
    }
}

TEST(ConversionJobTest, OutputFolderThatCannotBeWrittenFails) {
    ct::ScratchFolder folder;
    ct::WriteBytes(folder.Path("plain-file"), {1, 2, 3});
    for (const std::string& output :
         {folder.Path("missing-folder/out.png"), folder.Path("plain-file/out.png")}) {
        SCOPED_TRACE(output);
        const auto outcome =
            ct::RunJob(ct::CorpusPath("camera/nikon_300x200_nclx.heic"), output, "png");
        ExpectNotifications(outcome, 7, STATUS_FAILED);
        EXPECT_NE(outcome.errors.find("Can't open " + output + ": "), std::string::npos)
            << outcome.errors;
        EXPECT_NE(outcome.errors.find("could not write image\n"), std::string::npos);
        // The writer's words say more than the job's closing line, so they are the reason.
        EXPECT_EQ(outcome.notifications[1].reason.rfind("Can't open " + output + ": ", 0), 0u)
            << outcome.notifications[1].reason;
    }
}

// A header that claims a picture far beyond the pixel cap is refused before any decoding.
TEST(ConversionJobTest, OversizedPictureIsRefusedBeforeDecoding) {
    ct::ScratchFolder folder;
    ct::Bytes bytes = ct::ReadBytes(ct::CorpusPath("camera/nikon_300x200_nclx.heic"));
    const std::string marker = "ispe";
    auto at = std::search(bytes.begin(), bytes.end(), marker.begin(), marker.end());
    ASSERT_NE(at, bytes.end());
    // ispe: type, version and flags, then width and height, big-endian.
    const std::size_t fields = static_cast<std::size_t>(at - bytes.begin()) + 8;
    const std::uint32_t side = 20000;  // 400 megapixels
    for (int i = 0; i < 2; ++i) {
        for (int b = 0; b < 4; ++b) {
            bytes[fields + 4 * i + b] = static_cast<std::uint8_t>(side >> (24 - 8 * b));
        }
    }
    const std::string huge = folder.Path("huge.heic");
    ct::WriteBytes(huge, bytes);
    const auto outcome = ct::RunJob(huge, folder.Path("huge.png"), "png");
    ExpectNotifications(outcome, 7, STATUS_FAILED);
    EXPECT_NE(outcome.errors.find("Image is too large to convert: 20000 x 20000\n"),
              std::string::npos)
        << outcome.errors;
}

// A job's reporter gets every line the job and its writer have, on the stream they belong to;
// nothing goes to the standard streams then.
TEST(ConversionJobTest, LinesGoToTheJobsReporter) {
    ct::ScratchFolder folder;
    ct::WriteBytes(folder.Path("plain-file"), {1, 2, 3});
    const struct {
        std::string output;
        std::int32_t status;
        std::vector<std::pair<JobStream, std::string>> lines;
    } cases[] = {
        {folder.Path("out.jpg"),
         STATUS_SUCCEEDED,
         {{JobStream::kOutput, "Written to " + folder.Path("out.jpg") + "\n"}}},
        {folder.Path("plain-file/out.jpg"),
         STATUS_FAILED,
         {{JobStream::kError,
           "Can't open " + folder.Path("plain-file/out.jpg") + ": Not a directory\n"},
          {JobStream::kError, "could not write image\n"}}},
    };
    for (const auto& c : cases) {
        HWND owner = CreateWindowHandle([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
        std::vector<std::pair<JobStream, std::string>> seen;
        ConversionTask task;
        task.owner = owner;
        task.inputPath = ct::CorpusPath("camera/nikon_300x200_nclx.heic");
        task.outputPath = c.output;
        task.format = "jpg";
        task.report = [&](JobStream stream, const std::string& line) {
            seen.emplace_back(stream, line);
        };
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        RunConversionJob(task);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(seen, c.lines) << c.output;
        const auto statuses = ct::CollectStatuses(owner, 2, 5000);
        ASSERT_EQ(statuses.size(), 2u);
        EXPECT_EQ(statuses[1].status, c.status);
        DestroyWindowHandle(owner);
    }
}

// Start hands the job its own copy: the record may go away at once, and three jobs at a time
// each report twice, in order, with their own ids.
TEST(ConversionJobTest, StartedJobsReportTwiceEachFromTheirOwnThreads) {
    ct::ScratchFolder folder;
    HWND owner = CreateWindowHandle([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    const std::vector<std::string> inputs = {"camera/nikon_300x200_nclx.heic",
                                             "alpha/with-alpha-512x512.heic",
                                             "invalid/truncated_64x64.heic"};
    for (int id = 0; id < 3; ++id) {
        auto task = std::make_unique<ConversionTask>();
        ASSERT_TRUE(task->Start(owner, ct::CorpusPath(inputs[id]),
                                folder.Path("out" + std::to_string(id) + ".jpg"), "jpg", 80, true,
                                id));
    }
    const auto statuses = ct::CollectStatuses(owner, 6);
    ASSERT_EQ(statuses.size(), 6u);
    for (int id = 0; id < 3; ++id) {
        std::vector<std::int32_t> seen;
        for (const auto& s : statuses) {
            if (s.taskId == id) seen.push_back(s.status);
        }
        const std::int32_t expected = id == 2 ? STATUS_FAILED : STATUS_SUCCEEDED;
        EXPECT_EQ(seen, (std::vector<std::int32_t>{STATUS_PROCESSING, expected})) << "task " << id;
    }
    DestroyWindowHandle(owner);
}

// With the window gone nobody receives the notifications; the job frees them itself (the
// sanitizer build reports a leak otherwise) and still writes its file.
TEST(ConversionJobTest, JobForClosedWindowStillConverts) {
    ct::ScratchFolder folder;
    HWND owner = CreateWindowHandle([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    DestroyWindowHandle(owner);
    ConversionTask task;
    task.owner = owner;
    task.inputPath = ct::CorpusPath("camera/nikon_300x200_nclx.heic");
    task.outputPath = folder.Path("out.bmp");
    task.format = "bmp";
    RunConversionJob(task);
    EXPECT_EQ(ct::ReadBytes(task.outputPath).size(), 1078u + 300u * 200u * 4u);
    MSG msg;
    EXPECT_FALSE(PeekMessageW(&msg));
}

namespace {

// Sees what the queue disposes of, then hands it on to the disposer the jobs set.
std::vector<TaskStatus> g_disposedStatuses;
std::vector<const void*> g_disposedRecords;
MessageDisposer g_jobDisposer = nullptr;
void WatchDisposal(WPARAM wParam, LPARAM lParam) {
    g_disposedStatuses.push_back(*reinterpret_cast<const TaskStatus*>(wParam));
    g_disposedRecords.push_back(reinterpret_cast<const void*>(wParam));
    g_jobDisposer(wParam, lParam);
}

// Only the sanitizer build can tell that a block was freed: it stays poisoned for a while. Its
// leak check alone proves little here, as the queue's memory may still hold the old pointers.
#if defined(__SANITIZE_ADDRESS__)
bool CanTellFreed() {
    return true;
}
bool IsFreed(const void* block) {
    return __asan_address_is_poisoned(block) != 0;
}
#else
bool CanTellFreed() {
    return false;
}
bool IsFreed(const void*) {
    return false;
}
#endif

}  // namespace

// The window closes while the job's notifications still wait in the queue: both are freed with
// it, by the disposer the job set, and none is delivered.
TEST(ConversionJobTest, NotificationsWaitingForAClosedWindowAreFreed) {
    ct::ScratchFolder folder;
    static int delivered = 0;
    HWND owner = CreateWindowHandle([](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
        ++delivered;
        return 0;
    });
    ConversionTask task;
    task.owner = owner;
    task.inputPath = ct::CorpusPath("invalid/empty.heic");
    task.outputPath = folder.Path("out.png");
    task.format = "png";
    task.taskId = 9;
    testing::internal::CaptureStderr();
    RunConversionJob(task);
    testing::internal::GetCapturedStderr();

    g_disposedStatuses.clear();
    g_disposedRecords.clear();
    g_jobDisposer = SetMessageDisposer(WM_TASK_STATUS, WatchDisposal);
    if (g_jobDisposer) DestroyWindowHandle(owner);
    SetMessageDisposer(WM_TASK_STATUS, g_jobDisposer);
    ASSERT_NE(g_jobDisposer, nullptr) << "the job set no disposer for its notifications";

    ASSERT_EQ(g_disposedStatuses.size(), 2u);
    EXPECT_EQ(g_disposedStatuses[0].taskId, 9);
    EXPECT_EQ(g_disposedStatuses[0].status, STATUS_PROCESSING);
    EXPECT_EQ(g_disposedStatuses[1].taskId, 9);
    EXPECT_EQ(g_disposedStatuses[1].status, STATUS_FAILED);
    if (CanTellFreed()) {
        for (const void* record : g_disposedRecords) EXPECT_TRUE(IsFreed(record));
    }
    MSG msg;
    while (PeekMessageW(&msg)) DispatchMessageW(&msg);
    EXPECT_EQ(delivered, 0);
}
