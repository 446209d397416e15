// A stand-in job starter for the task queue: it records the order instead of starting a thread,
// so a test decides when each "job" ends by handing its statuses to the queue itself.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "workspace/task_queue.h"

struct StartedJob {
    HWND owner;
    std::string inputPath;
    std::string outputPath;
    std::string format;
    int quality;
    bool keepExif;
    int taskId;
};

class FakeConversionJobs {
  public:
    static FakeConversionJobs& Instance();

    void Reset(std::set<int> refusedIds = {});
    // Every Start call so far, refused ones included, in call order.
    std::vector<StartedJob> Attempts();
    // Waits until `count` Start calls have been made; false after a generous time-out.
    bool WaitForAttempts(std::size_t count);

    JobStarter Starter();                     // records through Record
    bool Record(const ConversionTask& task);  // false for a refused id

  private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<StartedJob> attempts_;
    std::set<int> refused_;
};
