/*
 * Holds the image table and two id lists, idle (waiting) and busy (running), behind queueLock, and
 * runs a scheduler thread that moves ids from idle to busy. Callers add images, then queue their
 * ids; StartScheduler needs the queue to be owned by a shared_ptr, as Create makes it. The
 * scheduler starts jobs only while a slot is free and the memory budget allows, gives each job an
 * unclaimed output path and hands it to startJob_. The owner passes each job's statuses back to
 * OnTaskStatus, which retires finished ids and wakes the scheduler; Shutdown ends the scheduler at
 * its next check.
 */
#include "workspace/task_queue.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "common/settings_store.h"
#include "common/text_convert.h"
#include "platform/atomic_file.h"

namespace {

// A temporary file of ours this old has no live writer: a job stopped by a kill left it.
constexpr std::chrono::minutes kStaleTemporaryAge{5};

void PrintToStandardOutput(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
}

bool Contains(const std::deque<int>& ids, int id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

std::shared_ptr<TaskQueue> TaskQueue::Create(HWND owner, int maxRunningJobs,
                                             std::function<std::wstring()> outputFolder,
                                             JobStarter startJob) {
    // Empty callbacks fall back to the defaults, so callers pass only what they replace.
    if (!outputFolder) outputFolder = GetOutputFolder;
    if (!startJob) startJob = StartConversionJob;
    // At least one slot is kept: 0 or -3 becomes 1, since with zero slots the scheduler's wait
    // could never be satisfied.
    return std::shared_ptr<TaskQueue>(new TaskQueue(owner, std::max(1, maxRunningJobs),
                                                    std::move(outputFolder), std::move(startJob)));
}

TaskQueue::TaskQueue(HWND owner, int maxRunningJobs, std::function<std::wstring()> outputFolder,
                     JobStarter startJob)
    : owner_(owner),
      maxRunningJobs_(maxRunningJobs),
      outputFolder_(std::move(outputFolder)),
      startJob_(std::move(startJob)),
      memoryBudget_(DefaultConversionMemoryBudget()),
      estimateJob_(EstimateConversionPeakBytes),
      diagnosticSink_(PrintToStandardOutput) {}

TaskQueue::~TaskQueue() {
    // The last reference can be the scheduler's own, dropped as its thread ends.
    if (!scheduler_.joinable()) return;
    // A thread cannot join itself, so when the scheduler drops the last reference, its own
    // std::thread is detached instead.
    if (scheduler_.get_id() == std::this_thread::get_id()) {
        scheduler_.detach();
    } else {
        scheduler_.join();
    }
}

int TaskQueue::AddImage(ImageItem item) {
    std::lock_guard<std::mutex> guard(queueLock);
    // Ids only grow, so an id is not handed out twice by this queue, even after its row is
    // removed.
    const int taskId = nextTaskId++;
    imageTable[taskId] = std::move(item);
    return taskId;
}

std::optional<ImageItem> TaskQueue::Item(int taskId) const {
    std::lock_guard<std::mutex> guard(queueLock);
    const auto it = imageTable.find(taskId);
    if (it == imageTable.end()) return std::nullopt;
    // A copy is returned, so the caller can read it after the lock is released.
    return it->second;
}

void TaskQueue::SetChoices(const TaskChoices& choices) {
    std::lock_guard<std::mutex> guard(queueLock);
    choices_ = choices;
}

void TaskQueue::SetMemoryBudget(std::uint64_t budgetBytes, JobMemoryEstimate estimate) {
    {
        std::lock_guard<std::mutex> guard(queueLock);
        memoryBudget_ = budgetBytes;
        estimateJob_ =
            estimate ? std::move(estimate) : JobMemoryEstimate(EstimateConversionPeakBytes);
    }
    // A larger budget can let a task that is waiting for memory start, so the scheduler re-checks.
    queueChanged.notify_one();
}

bool TaskQueue::FitsMemoryBudget(std::uint64_t estimate) const {
    // With nothing running, any task fits however large its estimate, so one oversized image
    // cannot stall the batch forever.
    if (busyTaskImageList.empty()) return true;
    std::uint64_t running = 0;
    for (const auto& [id, bytes] : runningEstimates_) running += bytes;
    // Checked in two steps so that no sum can wrap: budget 1000, running 700, estimate 400 gives
    // 400 <= 300, false, and the task waits.
    return running <= memoryBudget_ && estimate <= memoryBudget_ - running;
}

void TaskQueue::SetJobReporter(JobReporter reporter) {
    std::lock_guard<std::mutex> guard(queueLock);
    jobReporter_ = std::move(reporter);
}

void TaskQueue::SetDiagnosticSink(std::function<void(const std::string& line)> sink) {
    std::lock_guard<std::mutex> guard(queueLock);
    diagnosticSink_ = sink ? std::move(sink) : PrintToStandardOutput;
}

std::size_t TaskQueue::QueueTasks(const std::vector<int>& taskIds) {
    std::size_t waiting = 0;
    {
        std::lock_guard<std::mutex> guard(queueLock);
        for (int id : taskIds) {
            // Ids already waiting or running are skipped, so starting twice queues each row once.
            if (!Contains(idleTaskImageList, id) && !Contains(busyTaskImageList, id)) {
                idleTaskImageList.push_back(id);
            }
        }
        // The count includes ids queued earlier and still waiting, not only the ids added by this
        // call.
        waiting = idleTaskImageList.size();
    }
    queueChanged.notify_one();
    return waiting;
}

TaskQueue::StatusOutcome TaskQueue::OnTaskStatus(int taskId, int status) {
    StatusOutcome outcome;
    {
        std::lock_guard<std::mutex> guard(queueLock);
        const auto busy = std::find(busyTaskImageList.begin(), busyTaskImageList.end(), taskId);
        // Statuses for ids that are not running, such as late or repeated posts, report known as
        // false and change nothing.
        if (busy == busyTaskImageList.end()) return outcome;
        outcome.known = true;
        // Any status other than failed or succeeded leaves the id busy.
        if (status != STATUS_FAILED && status != STATUS_SUCCEEDED) return outcome;

        busyTaskImageList.erase(busy);
        runningEstimates_.erase(taskId);
        Diagnostic("busyTaskImageList task_id: %d\n", taskId);
        // The batch is over only when nothing runs and nothing waits.
        outcome.batchOver = busyTaskImageList.empty() && idleTaskImageList.empty();
        Diagnostic("ImageConvert,size: %d,%d\n", static_cast<int>(busyTaskImageList.size()),
                   static_cast<int>(idleTaskImageList.size()));
    }
    // A freed slot and freed memory may let the scheduler start the next task.
    queueChanged.notify_one();
    return outcome;
}

bool TaskQueue::IsConverting() const {
    std::lock_guard<std::mutex> guard(queueLock);
    return !busyTaskImageList.empty();
}

void TaskQueue::StartScheduler() {
    std::lock_guard<std::mutex> guard(queueLock);
    // A second call, or a call after Shutdown, starts no thread.
    if (started_ || shutdown_) return;
    started_ = true;
    // The thread holds its own shared_ptr, so the queue stays alive while the thread runs, even
    // after every other reference is gone.
    scheduler_ = std::thread(SchedulerThread, shared_from_this());
}

void TaskQueue::Shutdown() {
    {
        std::lock_guard<std::mutex> guard(queueLock);
        shutdown_ = true;
    }
    queueChanged.notify_all();
    // When called on the scheduler thread itself, for example from a starter, the join is skipped
    // because a thread cannot join itself.
    if (scheduler_.joinable() && scheduler_.get_id() != std::this_thread::get_id()) {
        scheduler_.join();
    }
}

void TaskQueue::SchedulerThread(std::shared_ptr<TaskQueue> queue) {
    queue->RunScheduler();
}

void TaskQueue::RunScheduler() {
    for (;;) {
        int taskId = 0;
        ImageItem item;
        TaskChoices choices;
        ConversionTask task;
        bool batchStart = false;
        std::uint64_t estimate = 0;
        JobMemoryEstimate estimateJob;
        {
            std::unique_lock<std::mutex> lock(queueLock);
            // The first wait needs only a free slot and a waiting task; memory is checked after
            // the estimate is known.
            queueChanged.wait(lock, [this] {
                return shutdown_ || (static_cast<int>(busyTaskImageList.size()) < maxRunningJobs_ &&
                                     !idleTaskImageList.empty());
            });
            if (shutdown_) return;
            taskId = idleTaskImageList.front();
            if (const auto it = imageTable.find(taskId); it != imageTable.end()) item = it->second;
            choices = choices_;
            estimateJob = estimateJob_;
        }
        // The first waiting task stays first in idleTaskImageList while its header is read, so
        // the batch is not over meanwhile; it then waits until its memory fits.
        estimate = estimateJob(WideToAnsi(item.sourcePath), choices.format);
        {
            std::unique_lock<std::mutex> lock(queueLock);
            queueChanged.wait(lock, [this, estimate] {
                return shutdown_ || (static_cast<int>(busyTaskImageList.size()) < maxRunningJobs_ &&
                                     FitsMemoryBudget(estimate));
            });
            if (shutdown_) return;
            // If the front is no longer this task, the loop starts over and estimates whichever
            // task is first now.
            if (idleTaskImageList.empty() || idleTaskImageList.front() != taskId) continue;
            idleTaskImageList.pop_front();
            Diagnostic("idleTaskImageList task_id: %d\n", taskId);
            // Read again, because the entry may have changed while the lock was released.
            if (const auto it = imageTable.find(taskId); it != imageTable.end()) item = it->second;
            choices = choices_;
            task.report = jobReporter_;
            // The first job started while nothing runs marks a new batch, which resets the set of
            // folders already cleaned.
            batchStart = busyTaskImageList.empty();
        }

        // Creating the folder may take a while; the owner's thread is not held up meanwhile.
        const std::string sourcePath = WideToAnsi(item.sourcePath);
        const std::string folder = WideToAnsi(outputFolder_());
        if (batchStart) cleanedFolders_.clear();
        // Stale temporary files are removed once per folder per batch, not before every job.
        if (cleanedFolders_.insert(folder).second) {
            RemoveStaleTemporaryFiles(folder, kStaleTemporaryAge);
        }
        const std::string plainPath = BuildOutputPath(folder, sourcePath, choices.format);

        std::unique_lock<std::mutex> lock(queueLock);
        if (shutdown_) return;
        // The path is chosen and stored in imageTable under one lock, so the next task treats it
        // as claimed.
        const std::string outputPath = UnclaimedOutputPath(plainPath, taskId);
        if (const auto it = imageTable.find(taskId); it != imageTable.end()) {
            it->second.outputPath = AnsiToWide(outputPath);
        }
        busyTaskImageList.push_back(taskId);
        // Counted by FitsMemoryBudget until OnTaskStatus erases it when the job finishes.
        runningEstimates_[taskId] = estimate;
        lock.unlock();

        // Started without the lock: a starter may take its time, or post, without holding up
        // the owner. The id is busy already, so its statuses find it.
        task.owner = owner_;
        task.inputPath = sourcePath;
        task.outputPath = outputPath;
        task.format = choices.format;
        task.quality = choices.quality;
        task.keepExif = choices.keepExif;
        task.taskId = taskId;
        // A starter that returns false posts nothing itself; the id is already busy and stays busy
        // until the failed status posted by ReportUnstartable reaches OnTaskStatus.
        if (!startJob_(task)) ReportUnstartable(taskId);
    }
}

// A job that never runs posts nothing itself; its two notifications come from here instead, so
// the owner sees it fail and the batch still ends.
void TaskQueue::ReportUnstartable(int taskId) {
    const std::string reason =
        "Could not start the conversion job of task " + std::to_string(taskId);
    JobReporter report;
    {
        std::lock_guard<std::mutex> guard(queueLock);
        // With no reporter set, the reason goes to the standard streams.
        report = jobReporter_ ? jobReporter_ : JobReporter(ReportToStandardStreams);
    }
    report(JobStream::kError, reason + "\n");
    // Both posts go to the owner's window; the failed one carries the reason shown in the row's
    // tip.
    PostTaskStatus(owner_, taskId, STATUS_PROCESSING);
    PostTaskStatus(owner_, taskId, STATUS_FAILED, reason);
}

// Two photos of one list never write the same file: IMG_0001.HEIC of two camera folders would
// both become IMG_0001.jpg, and the second would replace the first's result. A path another
// image of the table has been given is numbered instead: "IMG_0001 (2).jpg", " (3)", ...
// An image converted again keeps its own path; a file left by an earlier run is replaced.
std::string TaskQueue::UnclaimedOutputPath(const std::string& path, int taskId) const {
    std::set<std::wstring> claimed;
    for (const auto& [id, item] : imageTable) {
        if (id != taskId && !item.outputPath.empty()) claimed.insert(item.outputPath);
    }
    std::string candidate = path;
    // Example: with IMG_0001.jpg and IMG_0001 (2).jpg claimed, the result is IMG_0001 (3).jpg;
    // each candidate is numbered from the plain path, not from the previous candidate.
    for (int number = 2; claimed.count(AnsiToWide(candidate)); ++number) {
        candidate = NumberedOutputPath(path, number);
    }
    return candidate;
}

void TaskQueue::Diagnostic(const char* format, int first, int second) {
    char line[96];
    // snprintf cuts a line longer than 95 characters and still ends it with a terminator.
    std::snprintf(line, sizeof line, format, first, second);
    diagnosticSink_(line);
}

std::string BuildOutputPath(const std::string& folder, const std::string& sourcePath,
                            const std::string& format) {
    // Example: folder out, source C:/pics/IMG_0001.HEIC and format jpg give out/IMG_0001.jpg.
    const auto slash = sourcePath.rfind('/');
    const std::string fileName =
        slash == std::string::npos ? sourcePath : sourcePath.substr(slash + 1);
    // Only the last extension is removed, so a.b.heic becomes a.b; a name without a dot is kept
    // whole, because npos as the length takes everything.
    const std::string baseName = fileName.substr(0, fileName.rfind('.'));
    return folder + "/" + baseName + "." + format;
}

std::string NumberedOutputPath(const std::string& path, int number) {
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    // A dot before the last slash belongs to a folder: out.d/file becomes out.d/file (2), while
    // out/a.jpg becomes out/a (2).jpg.
    const bool hasExtension =
        dot != std::string::npos && (slash == std::string::npos || dot > slash);
    const std::string suffix = " (" + std::to_string(number) + ")";
    if (!hasExtension) return path + suffix;
    return path.substr(0, dot) + suffix + path.substr(dot);
}
