/*
 * Tests TaskQueue's scheduler against fake conversion jobs: how many run at once, a memory budget,
 * output naming, choices changed mid-batch, duplicate and unknown ids, refused starts and
 * shutdown. Each test gets an owner window whose procedure takes every posted TaskStatus, frees it
 * and hands it back to the queue's OnTaskStatus. Jobs are ended by calling Finish on the test
 * thread, and the tests then wait on the fake's count of attempts, since jobs are started by the
 * scheduler rather than by the test. The diagnostic lines record each start and end in order.
 */
#include "workspace/task_queue.h"

#include <gtest/gtest.h>

#include <thread>

#include "fake_conversion_jobs.h"
#include "platform/message_queue.h"

namespace {

// The owner window of the tests: it hands every status to the queue, as the main window does.
struct Owner {
    // Set by MakeQueue so that statuses reaching the window reach the queue; tests that drop the
    // queue reset it.
    std::shared_ptr<TaskQueue> queue;
    // Every status the window received, in arrival order.
    std::vector<TaskStatus> seen;
};
// The window procedure is a plain function, so it finds the test's owner through this pointer;
// null outside a test.
Owner* g_owner = nullptr;

LRESULT OwnerProc(HWND, UINT message, WPARAM wParam, LPARAM) {
    if (message != WM_TASK_STATUS) return 0;
    // wParam carries a heap TaskStatus posted with the message; the procedure copies it, then
    // deletes it, so each posted status is freed exactly once here.
    auto* status = reinterpret_cast<TaskStatus*>(wParam);
    const TaskStatus copy = *status;
    delete status;
    if (g_owner) {
        g_owner->seen.push_back(copy);
        // The status is recorded before it is forwarded, so seen holds it even when no queue is
        // set.
        if (g_owner->queue) g_owner->queue->OnTaskStatus(copy.taskId, copy.status);
    }
    return 0;
}

class TaskQueueTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The fake is a single shared instance, so it is reset to keep attempts from earlier tests
        // out of the counts.
        FakeConversionJobs::Instance().Reset();
        window = CreateWindowHandle(OwnerProc);
        g_owner = &owner;
    }
    void TearDown() override {
        // The scheduler is shut down first, then any status still waiting in the message queue is
        // dispatched so OwnerProc frees it.
        if (queue) queue->Shutdown();
        MSG msg;
        while (PeekMessageW(&msg)) DispatchMessageW(&msg);
        DestroyWindowHandle(window);
        g_owner = nullptr;
    }

    // Builds a queue that runs at most maxRunning jobs, writes to /out and starts jobs through the
    // fake. It then adds images img0 to img(images-1), recording their ids, and starts the
    // scheduler only after that.
    void MakeQueue(int maxRunning, int images) {
        queue = TaskQueue::Create(
            window, maxRunning, [] { return std::wstring(L"/out"); },
            FakeConversionJobs::Instance().Starter());
        owner.queue = queue;
        // The sink is guarded by linesLock because the test thread reads lines through Lines()
        // while the queue may be writing them.
        queue->SetDiagnosticSink([this](const std::string& line) {
            std::lock_guard<std::mutex> guard(linesLock);
            lines.push_back(line);
        });
        for (int i = 0; i < images; ++i) {
            ids.push_back(queue->AddImage(ImageItem{L"img" + std::to_wstring(i) + L".heic",
                                                    L"/photos/img" + std::to_wstring(i) + L".heic",
                                                    1000, L""}));
        }
        queue->StartScheduler();
    }
    // The job's final status, handled on this (the owner's) thread.
    TaskQueue::StatusOutcome Finish(int taskId, int status = STATUS_SUCCEEDED) {
        // A job reports processing before its final status; Finish plays that same pair and checks
        // the first is for a known task.
        EXPECT_TRUE(queue->OnTaskStatus(taskId, STATUS_PROCESSING).known);
        // batchOver in the outcome tells whether this status ended the batch.
        return queue->OnTaskStatus(taskId, status);
    }
    std::vector<int> StartedIds() {
        std::vector<int> started;
        // Attempts lists every start the fake saw, refused ones included, in order.
        for (const auto& job : FakeConversionJobs::Instance().Attempts())
            started.push_back(job.taskId);
        return started;
    }
    // Gives the scheduler a moment to start something it should not.
    void SettleAndExpectAttempts(std::size_t count) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(FakeConversionJobs::Instance().Attempts().size(), count);
    }
    std::vector<std::string> Lines() {
        std::lock_guard<std::mutex> guard(linesLock);
        return lines;
    }

    HWND window = nullptr;
    Owner owner;
    // Shared: owner.queue holds a second reference, and tests drop both to see whether anything
    // else keeps the queue alive.
    std::shared_ptr<TaskQueue> queue;
    std::vector<int> ids;
    std::mutex linesLock;
    std::vector<std::string> lines;
};

TEST_F(TaskQueueTest, FiveTasksRunThreeAtATime) {
    MakeQueue(3, 5);
    // Ids are handed out from 0 in the order images are added.
    EXPECT_EQ(ids, (std::vector<int>{0, 1, 2, 3, 4}));
    // QueueTasks returns how many ids it actually queued.
    EXPECT_EQ(queue->QueueTasks(ids), 5u);
    ASSERT_TRUE(FakeConversionJobs::Instance().WaitForAttempts(3));
    SettleAndExpectAttempts(3);
    EXPECT_EQ(StartedIds(), (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(queue->IsConverting());

    // Ending task 0 frees a slot, so task 3 starts.
    EXPECT_FALSE(Finish(0).batchOver);
    ASSERT_TRUE(FakeConversionJobs::Instance().WaitForAttempts(4));
    SettleAndExpectAttempts(4);
    EXPECT_EQ(StartedIds().back(), 3);

    // A failed job frees its slot just as a finished one does.
    EXPECT_FALSE(Finish(1, STATUS_FAILED).batchOver);
    ASSERT_TRUE(FakeConversionJobs::Instance().WaitForAttempts(5));
    EXPECT_EQ(StartedIds().back(), 4);

    EXPECT_FALSE(Finish(2).batchOver);
    // Tasks end out of order; the batch is over only when the last running one, 3, ends.
    EXPECT_FALSE(Finish(4).batchOver);
    EXPECT_TRUE(queue->IsConverting());
    EXPECT_TRUE(Finish(3).batchOver);
    EXPECT_FALSE(queue->IsConverting());

    // Each start logs an idleTaskImageList line for the task. Each end logs a busyTaskImageList
    // line, then ImageConvert with two counts that, as traced here, are the tasks running and the
    // tasks waiting. After 0 ends, 1 and 2 run and 3 and 4 wait, giving 2,2, down to 0,0 after 3.
    EXPECT_EQ(Lines(), (std::vector<std::string>{
                           "idleTaskImageList task_id: 0\n", "idleTaskImageList task_id: 1\n",
                           "idleTaskImageList task_id: 2\n", "busyTaskImageList task_id: 0\n",
                           "ImageConvert,size: 2,2\n", "idleTaskImageList task_id: 3\n",
                           "busyTaskImageList task_id: 1\n", "ImageConvert,size: 2,1\n",
                           "idleTaskImageList task_id: 4\n", "busyTaskImageList task_id: 2\n",
                           "ImageConvert,size: 2,0\n", "busyTaskImageList task_id: 4\n",
                           "ImageConvert,size: 1,0\n", "busyTaskImageList task_id: 3\n",
                           "ImageConvert,size: 0,0\n"}));
}

// With a memory budget of 100 (units of the injected estimate): small jobs of 30 run three at a
// time; a job of 150, larger than the whole budget, waits for the running ones to end, runs
// alone, and holds back the job queued after it until it ends.
TEST_F(TaskQueueTest, ALargeJobWaitsForTheOthersAndRunsAlone) {
    MakeQueue(3, 6);
    // The estimate gets the input path and a second string that is unused here, so img3 is the one
    // large job.
    queue->SetMemoryBudget(100, [](const std::string& path, const std::string&) {
        return path == "/photos/img3.heic" ? std::uint64_t{150} : std::uint64_t{30};
    });
    queue->QueueTasks(ids);
    ASSERT_TRUE(FakeConversionJobs::Instance().WaitForAttempts(3));
    SettleAndExpectAttempts(3);
    EXPECT_EQ(StartedIds(), (std::vector<int>{0, 1, 2}));

    Finish(0);
    SettleAndExpectAttempts(3);  // 3 waits: 60 run, 150 does not fit
    Finish(1);
    SettleAndExpectAttempts(3);
    // With nothing running, the 150 job starts even though it exceeds the budget of 100.
    Finish(2);
    ASSERT_TRUE(FakeConversionJobs::Instance().WaitForAttempts(4));
    EXPECT_EQ(StartedIds().back(), 3);
    SettleAndExpectAttempts(4);  // 4 (30) would fit the count but not beside 150
    EXPECT_TRUE(queue->IsConverting());

    EXPECT_FALSE(Finish(3).batchOver);
    // Once the 150 job ends, 4 and 5, at 30 each, start together.
    ASSERT_TRUE(FakeConversionJobs::Instance().WaitForAttempts(6));
    EXPECT_EQ(StartedIds(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_FALSE(Finish(4).batchOver);
    EXPECT_TRUE(Finish(5).batchOver);
}

// Jobs that fit the budget together run side by side up to the count: 40 + 40 fit 100, a third
// 40 does not and waits for one of them.
TEST_F(TaskQueueTest, TheBudgetLimitsJobsThatFitTheCount) {
    MakeQueue(3, 3);
    queue->SetMemoryBudget(
        100, [](const std::string&, const std::string&) { return std::uint64_t{40}; });
    queue->QueueTasks(ids);
    // Only two start: 40 + 40 = 80 fits, and a third would make 120.
    ASSERT_TRUE(FakeConversionJobs::Instance().WaitForAttempts(2));
    SettleAndExpectAttempts(2);
    // Ending task 1 lets task 2 start beside task 0, again 40 + 40.
    Finish(1);
    ASSERT_TRUE(FakeConversionJobs::Instance().WaitForAttempts(3));
    EXPECT_EQ(StartedIds(), (std::vector<int>{0, 1, 2}));
    Finish(0);
    EXPECT_TRUE(Finish(2).batchOver);
}

TEST_F(TaskQueueTest, JobsGetTheOrderAndTheItemRemembersItsOutput) {
    MakeQueue(3, 1);
    // Format, quality and the flag the job receives as keepExif.
    queue->SetChoices(TaskChoices{"bmp", 70, false});
    queue->QueueTasks({0});
    ASSERT_TRUE(FakeConversionJobs::Instance().WaitForAttempts(1));
    const StartedJob job = FakeConversionJobs::Instance().Attempts().front();
    EXPECT_EQ(job.owner, window);
    EXPECT_EQ(job.inputPath, "/photos/img0.heic");
    // Output folder, the source's base name, then the chosen format as the extension.
    EXPECT_EQ(job.outputPath, "/out/img0.bmp");
    EXPECT_EQ(job.format, "bmp");
    EXPECT_EQ(job.quality, 70);
    EXPECT_FALSE(job.keepExif);
    // The item keeps the output path its job was given.
    EXPECT_EQ(queue->Item(0)->outputPath, L"/out/img0.bmp");
    // An id that was never added gives an empty optional.
    EXPECT_FALSE(queue->Item(1).has_value());
}

// IMG_0001.HEIC from two camera folders must not both become /out/IMG_0001.jpg.
TEST_F(TaskQueueTest, PhotosOfTheSameNameGetNumberedOutputsOfTheirOwn) {
    MakeQueue(3, 0);
    for (const wchar_t* folder : {L"/dcim/100APPLE/", L"/dcim/101APPLE/", L"/dcim/102APPLE/"}) {
        ids.push_back(queue->AddImage(
            ImageItem{L"IMG_0001.HEIC", std::wstring(folder) + L"IMG_0001.HEIC", 1000, L""}));
    }
    // This photo's own name already reads like a numbered output; it is added but not queued yet.
    ids.push_back(
        queue->AddImage(ImageItem{L"IMG_0001 (2).heic", L"/x/IMG_0001 (2).heic", 1, L""}));
    queue->QueueTasks({ids[0], ids[1], ids[2]});
    ASSERT_TRUE(FakeConversionJobs::Instance().WaitForAttempts(3));
    std::vector<std::string> paths;
    for (const auto& job : FakeConversionJobs::Instance().Attempts())
        paths.push_back(job.outputPath);
    // The first keeps the plain name; the others get (2) and (3) before the extension.
    EXPECT_EQ(paths, (std::vector<std::string>{"/out/IMG_0001.jpg", "/out/IMG_0001 (2).jpg",
                                               "/out/IMG_0001 (3).jpg"}));
    EXPECT_EQ(queue->Item(ids[1])->outputPath, L"/out/IMG_0001 (2).jpg");  // its row opens it
    // Converted again, a photo keeps its own name; a photo whose own name is taken moves on.
    Finish(ids[0]);
    Finish(ids[1]);
    queue->QueueTasks({ids[1], ids[3]});
    ASSERT_TRUE(FakeConversionJobs::Instance().WaitForAttempts(5));
    const auto attempts = FakeConversionJobs::Instance().Attempts();
    EXPECT_EQ(attempts[3].outputPath, "/out/IMG_0001 (2).jpg");
    // ids[1] keeps its (2). The plain output of ids[3], /out/IMG_0001 (2).jpg, is held by ids[1],
    // so ids[3] is numbered on from it.
    EXPECT_EQ(attempts[4].outputPath, "/out/IMG_0001 (2) (2).jpg");
}

TEST(NumberedOutputPath, GoesBeforeTheExtension) {
    // The number goes before the last dot of the file name; a dot in a folder name is not taken as
    // an extension.
    EXPECT_EQ(NumberedOutputPath("/out/IMG_1.jpg", 2), "/out/IMG_1 (2).jpg");
    EXPECT_EQ(NumberedOutputPath("/out/a.b.png", 10), "/out/a.b (10).png");
    EXPECT_EQ(NumberedOutputPath("/o.ut/noext", 3), "/o.ut/noext (3)");
}

TEST_F(TaskQueueTest, ChoicesChangedDuringABatchApplyToTasksNotYetStarted) {
    MakeQueue(2, 4);
    queue->QueueTasks(ids);
    ASSERT_TRUE(FakeConversionJobs::Instance().WaitForAttempts(2));
    // Set while 0 and 1 run: they keep the default jpg, and 2 and 3, started later, get png.
    queue->SetChoices(TaskChoices{"png", 50, false});
    Finish(0);
    Finish(1);
    ASSERT_TRUE(FakeConversionJobs::Instance().WaitForAttempts(4));
    std::vector<std::string> formats;
    for (const auto& job : FakeConversionJobs::Instance().Attempts())
        formats.push_back(job.outputPath);
    EXPECT_EQ(formats, (std::vector<std::string>{"/out/img0.jpg", "/out/img1.jpg", "/out/img2.png",
                                                 "/out/img3.png"}));
}

TEST_F(TaskQueueTest, IdsAreQueuedOnceAndUnknownStatusesChangeNothing) {
    MakeQueue(1, 3);
    // Repeats in one call are queued once: four ids, two queued.
    EXPECT_EQ(queue->QueueTasks({0, 1, 1, 0}), 2u);
    ASSERT_TRUE(FakeConversionJobs::Instance().WaitForAttempts(1));
    EXPECT_EQ(queue->QueueTasks({0, 1, 2}), 2u) << "running 0 is left out, waiting 1 kept once";

    // Id 7 was never added, so its status is unknown.
    EXPECT_FALSE(queue->OnTaskStatus(7, STATUS_SUCCEEDED).known);
    // An unrecognised status for a known task is known, yet it starts nothing and logs nothing.
    const auto other = queue->OnTaskStatus(0, 99);
    EXPECT_TRUE(other.known);
    SettleAndExpectAttempts(1);
    EXPECT_EQ(Lines().size(), 1u) << "only the first start was logged";

    Finish(0);
    ASSERT_TRUE(FakeConversionJobs::Instance().WaitForAttempts(2));
    Finish(1);
    ASSERT_TRUE(FakeConversionJobs::Instance().WaitForAttempts(3));
    EXPECT_TRUE(Finish(2).batchOver);
    EXPECT_EQ(StartedIds(), (std::vector<int>{0, 1, 2}));

    // A finished image can be queued again; it gets a new job.
    EXPECT_EQ(queue->QueueTasks({0}), 1u);
    ASSERT_TRUE(FakeConversionJobs::Instance().WaitForAttempts(4));
    EXPECT_EQ(StartedIds().back(), 0);
}

TEST_F(TaskQueueTest, AJobThatCannotStartIsReportedAsFailedAndTheBatchEnds) {
    // The ids passed to Reset are tasks the fake refuses to start; here only task 1.
    FakeConversionJobs::Instance().Reset({1});
    MakeQueue(1, 3);
    queue->QueueTasks(ids);
    ASSERT_TRUE(FakeConversionJobs::Instance().WaitForAttempts(1));
    Finish(0);
    // Task 1 is refused; the scheduler reports it through the owner's messages, and the next
    // task starts once the owner has handled the failure.
    ASSERT_TRUE(FakeConversionJobs::Instance().WaitForAttempts(2));
    MSG msg;
    while (owner.seen.size() < 2 && GetMessageTimeout(&msg, 20000)) DispatchMessageW(&msg);
    ASSERT_EQ(owner.seen.size(), 2u);
    EXPECT_EQ(owner.seen[0].taskId, 1);
    // The scheduler reports processing then failed, the same pair Finish plays by hand.
    EXPECT_EQ(owner.seen[0].status, STATUS_PROCESSING);
    EXPECT_EQ(owner.seen[1].taskId, 1);
    EXPECT_EQ(owner.seen[1].status, STATUS_FAILED);
    ASSERT_TRUE(FakeConversionJobs::Instance().WaitForAttempts(3));
    EXPECT_TRUE(Finish(2).batchOver);
    EXPECT_FALSE(queue->IsConverting());
}

TEST_F(TaskQueueTest, AGoneOwnerIsNotTouchedAndTheQueueStopsOnShutdown) {
    FakeConversionJobs::Instance().Reset({0, 1});
    MakeQueue(3, 4);
    // Destroyed before anything is queued, so the reports of both refused jobs go to a window that
    // no longer exists.
    DestroyWindowHandle(window);
    queue->QueueTasks({0, 1});
    ASSERT_TRUE(FakeConversionJobs::Instance().WaitForAttempts(2));
    queue->Shutdown();  // waits for the scheduler, so both reports have been tried
    MSG msg;
    EXPECT_FALSE(PeekMessageW(&msg)) << "posts to a window that is gone are dropped";

    // After Shutdown, queued tasks do not start, and StartScheduler does not bring the scheduler
    // back.
    queue->QueueTasks({2, 3});
    SettleAndExpectAttempts(2);
    queue->StartScheduler();
    SettleAndExpectAttempts(2);

    // The owner lets go of the queue; nothing else holds it any more.
    std::weak_ptr<TaskQueue> watch = queue;
    owner.queue.reset();
    queue.reset();
    EXPECT_TRUE(watch.expired());
}

TEST_F(TaskQueueTest, TheQueueOutlivesAnOwnerThatDropsItWhileTheSchedulerRuns) {
    MakeQueue(1, 2);
    queue->QueueTasks(ids);
    ASSERT_TRUE(FakeConversionJobs::Instance().WaitForAttempts(1));
    std::weak_ptr<TaskQueue> watch = queue;
    owner.queue.reset();
    // Moving out of queue leaves it null, so TearDown skips Shutdown for this test.
    auto kept = std::move(queue);
    kept.reset();
    EXPECT_FALSE(watch.expired()) << "the scheduler still holds it";
    // Once Shutdown returns the scheduler no longer holds the queue, and the temporary from lock()
    // is the last holder, so the queue is freed at the end of this line.
    watch.lock()->Shutdown();
    EXPECT_TRUE(watch.expired());
}

TEST(BuildOutputPath, FolderBaseNameAndFormat) {
    // Each row is output folder, source, format and expected path. Only the last extension is
    // replaced, and a source with none just gets the format. A trailing slash on the folder gives
    // a second slash. Equal base names from two folders give the same path, as BuildOutputPath
    // does no numbering. Non-ASCII bytes pass through unchanged.
    const struct {
        const char* folder;
        const char* source;
        const char* format;
        const char* expected;
    } cases[] = {
        {"/out", "/photos/IMG_1.HEIC", "png", "/out/IMG_1.png"},
        {"/out", "/photos/a.b.heic", "jpg", "/out/a.b.jpg"},
        {"/out", "/photos/noext", "jpg", "/out/noext.jpg"},
        {"/out", "/photos.d/noext", "bmp", "/out/noext.bmp"},
        {"/out", "plain.heic", "jpg", "/out/plain.jpg"},
        {"/out", "/photos/.heic", "jpg", "/out/.jpg"},
        {"/out/", "/p/x.heic", "jpg", "/out//x.jpg"},
        {"/out", "/one/p.heic", "jpg", "/out/p.jpg"},
        {"/out", "/two/p.heic", "jpg", "/out/p.jpg"},
        {"/\xE7\x85\xA7", "/p/\xE9t\xE9.heic", "jpg", "/\xE7\x85\xA7/\xE9t\xE9.jpg"},
    };
    for (const auto& c : cases) {
        // c.source names the failing case in the message.
        EXPECT_EQ(BuildOutputPath(c.folder, c.source, c.format), c.expected) << c.source;
    }
}

}  // namespace
