// The task queue: images get task ids, checked ids wait in idleTaskImageList, and one scheduler
// thread starts conversion jobs for them, never more than maxRunningJobs at a time. The owner
// window retires each job when its final WM_TASK_STATUS arrives. The desktop's main window and the
// headless converter both drive this one queue.
//
// Threads: every operation but the scheduler runs on the owner's (UI) thread. The scheduler
// thread holds a shared_ptr to the queue, so the queue outlives an owner that goes away while jobs
// run; after Shutdown the scheduler starts nothing more. Jobs reach the owner only by posting, and
// a post to an owner that is gone fails harmlessly. Every member below is guarded by queueLock.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "convert/conversion_task.h"
#include "convert/job_memory.h"
#include "convert/output_format.h"
#include "platform/win_types.h"

constexpr int kMaxRunningJobs = 3;

struct ImageItem {
    std::wstring fileName;    // shown in the row
    std::wstring sourcePath;  // full path of the HEIF file
    std::int64_t fileSize = 0;
    std::wstring outputPath;  // written by the scheduler when a job for this image starts
};

// The format, quality and Exif choices the scheduler reads for every task it starts. The owner
// updates them on every change; the scheduler reads a copy under queueLock.
struct TaskChoices {
    std::string format = "jpg";  // the job's format string, parsed by the job
    int quality = kDefaultJpegQuality;
    bool keepExif = true;
};

// Starts the job of one task, called on the scheduler thread without queueLock held. It returns
// false when the job could not start (the queue then reports the task failed); a started job
// posts its WM_TASK_STATUS pair to task.owner. The default is StartConversionJob.
using JobStarter = std::function<bool(const ConversionTask& task)>;

// The peak memory in bytes a task's job is expected to need, from the facts of the file's header
// (called on the scheduler thread, without queueLock held). The default is
// EstimateConversionPeakBytes.
using JobMemoryEstimate =
    std::function<std::uint64_t(const std::string& inputPath, const std::string& format)>;

class TaskQueue : public std::enable_shared_from_this<TaskQueue> {
  public:
    // outputFolder gives the folder for the next task (created if missing); by default the
    // settings store's output folder. It is called on the scheduler thread. startJob starts
    // each task's job; by default the real conversion job.
    static std::shared_ptr<TaskQueue> Create(HWND owner, int maxRunningJobs = kMaxRunningJobs,
                                             std::function<std::wstring()> outputFolder = {},
                                             JobStarter startJob = {});
    ~TaskQueue();

    // Stores the item under nextTaskId and returns that id; ids are never reused.
    int AddImage(ImageItem item);
    std::optional<ImageItem> Item(int taskId) const;
    void SetChoices(const TaskChoices& choices);

    // Appends the ids that are neither waiting nor running and wakes the scheduler. (A running id
    // is left out so that one image never has two jobs whose statuses would be confused.)
    // Returns how many ids wait afterwards.
    std::size_t QueueTasks(const std::vector<int>& taskIds);

    struct StatusOutcome {
        bool known = false;      // the id had a running job
        bool batchOver = false;  // a final status left nothing waiting and nothing running
    };
    // Bookkeeping for a status that arrived on the owner's thread (the caller frees the pair).
    StatusOutcome OnTaskStatus(int taskId, int status);

    bool IsConverting() const;  // true while any job runs
    void StartScheduler();      // starts SchedulerThread once
    void Shutdown();            // the scheduler ends (waited for); running jobs finish on their own

    // Besides at most maxRunningJobs at a time, the scheduler starts a job only while the
    // estimates of the running jobs plus its own stay within `budgetBytes`; a job larger than the
    // whole budget waits until nothing runs and then runs alone. Jobs keep their order: a large
    // job waiting holds back the ones after it. By default the budget is
    // DefaultConversionMemoryBudget() and the estimate EstimateConversionPeakBytes.
    void SetMemoryBudget(std::uint64_t budgetBytes, JobMemoryEstimate estimate = {});

    // Where the lines of the jobs it starts go (see convert/job_reporter.h); standard output and
    // standard error unless replaced. Jobs already running keep the reporter they started with.
    void SetJobReporter(JobReporter reporter);

    // Where the queue's diagnostic lines ("idleTaskImageList task_id: 0\n", ...) go; standard
    // output unless replaced. Called with queueLock held: it must not call back into the queue.
    void SetDiagnosticSink(std::function<void(const std::string& line)> sink);

    static void SchedulerThread(std::shared_ptr<TaskQueue> queue);

  private:
    TaskQueue(HWND owner, int maxRunningJobs, std::function<std::wstring()> outputFolder,
              JobStarter startJob);

    void RunScheduler();
    bool FitsMemoryBudget(std::uint64_t estimate) const;  // queueLock held
    void Diagnostic(const char* format, int first, int second = 0);
    std::string UnclaimedOutputPath(const std::string& path, int taskId) const;  // queueLock held
    void ReportUnstartable(int taskId);

    HWND owner_;
    int maxRunningJobs_;
    std::function<std::wstring()> outputFolder_;
    JobStarter startJob_;
    std::uint64_t memoryBudget_;
    JobMemoryEstimate estimateJob_;

    mutable std::mutex queueLock;
    std::condition_variable queueChanged;
    int nextTaskId = 0;
    std::map<int, ImageItem> imageTable;
    std::deque<int> idleTaskImageList;
    std::deque<int> busyTaskImageList;               // the ids whose jobs run
    std::map<int, std::uint64_t> runningEstimates_;  // of the ids in busyTaskImageList
    TaskChoices choices_;
    std::function<void(const std::string&)> diagnosticSink_;
    JobReporter jobReporter_;
    // Output folders cleared of stale temporary files since the batch began (scheduler only).
    std::set<std::string> cleanedFolders_;
    bool started_ = false;
    bool shutdown_ = false;
    std::thread scheduler_;
};

// Folder, "/", the source's base name (its file name up to the last "."), ".", the format.
std::string BuildOutputPath(const std::string& folder, const std::string& sourcePath,
                            const std::string& format);

// `path` with " (number)" before its extension: "/out/IMG_1.jpg", 2 -> "/out/IMG_1 (2).jpg".
std::string NumberedOutputPath(const std::string& path, int number);
