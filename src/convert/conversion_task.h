// One image's conversion order and the job that carries it out on a thread of its own.
//
// Threads: StartConversionJob (the task queue's default job starter) and Start may be called on any
// thread; RunConversionJob runs on a detached thread of its own. The job tells its window only by
// posting WM_TASK_STATUS to `owner`, exactly twice: STATUS_PROCESSING first, then STATUS_FAILED
// (with the reason) or STATUS_SUCCEEDED. It never touches a window. Its lines (diagnostics and
// "Written to PATH") go to `report`.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "convert/job_reporter.h"
#include "convert/task_status.h"
#include "platform/win_types.h"

struct ConversionTask {
    HWND owner = nullptr;       // window the job posts WM_TASK_STATUS to
    std::string inputPath;      // UTF-8 path of the HEIF file
    std::string outputPath;     // UTF-8 path of the file to write, used unchanged
    std::string format;         // "jpg", "png" or "bmp"
    std::int32_t quality = 90;  // JPEG quality
    bool keepExif = true;       // whether a JPEG carries the photo's Exif block
    std::int32_t taskId = 0;
    JobReporter report;  // where the job's lines go; standard output and error if empty

    // Copies the values into this record and starts RunConversionJob on a detached thread.
    // The thread works on its own copy, so the record may be destroyed at any time after.
    // Returns false (and posts nothing) when the thread cannot be started.
    bool Start(HWND owner, const std::string& inputPath, const std::string& outputPath,
               const std::string& format, std::int32_t quality, bool keepExif, std::int32_t taskId);
};

// Starts RunConversionJob on a detached thread with a copy of `task`; false (and nothing posted)
// when the thread cannot be started.
bool StartConversionJob(const ConversionTask& task);

// Waits until every job StartConversionJob started has ended, or `limit` has passed; true when
// none runs.
bool WaitForConversionJobs(std::chrono::milliseconds limit);

// The job itself, on the calling thread: both notifications, the output file, the diagnostics.
void RunConversionJob(const ConversionTask& task);
