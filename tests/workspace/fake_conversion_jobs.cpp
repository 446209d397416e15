/*
 * Records every conversion task handed to the starter in a single process-wide object, under a
 * mutex, and wakes waiters through a condition variable. Reset clears the record and sets which
 * task ids Record refuses. Starter wraps Record as a JobStarter, so the queue's start calls land
 * here.
 */
#include "fake_conversion_jobs.h"

FakeConversionJobs& FakeConversionJobs::Instance() {
    static FakeConversionJobs jobs;
    return jobs;
}

void FakeConversionJobs::Reset(std::set<int> refusedIds) {
    std::lock_guard<std::mutex> guard(lock_);
    attempts_.clear();
    refused_ = std::move(refusedIds);
}

std::vector<StartedJob> FakeConversionJobs::Attempts() {
    std::lock_guard<std::mutex> guard(lock_);
    return attempts_;
}

bool FakeConversionJobs::WaitForAttempts(std::size_t count) {
    std::unique_lock<std::mutex> guard(lock_);
    // Gives up after 20 seconds; the predicate is checked under the lock, so attempts recorded
    // before the call already count.
    return changed_.wait_for(guard, std::chrono::seconds(20),
                             [&] { return attempts_.size() >= count; });
}

bool FakeConversionJobs::Record(const ConversionTask& task) {
    std::lock_guard<std::mutex> guard(lock_);
    attempts_.push_back(StartedJob{task.owner, task.inputPath, task.outputPath, task.format,
                                   task.quality, task.keepExif, task.taskId});
    changed_.notify_all();
    // A refused task is still recorded; only the returned value differs.
    return !refused_.count(task.taskId);
}

JobStarter FakeConversionJobs::Starter() {
    // The lambda holds this; the object from Instance lives until the program exits.
    return [this](const ConversionTask& task) { return Record(task); };
}
