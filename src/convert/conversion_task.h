// One image's conversion order and the job that carries it out on a thread of its own.
//
// Threads: Start is called by the task queue's scheduler; RunConversionJob runs on a detached
// thread of its own. The job reports only by posting WM_TASK_STATUS to `owner`, exactly twice:
// STATUS_PROCESSING first, then STATUS_FAILED or STATUS_SUCCEEDED. It never touches a window.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win_types.h"

// Posted by PostTaskStatus: wParam is a TaskStatus* the receiver must delete; lParam is 0.
constexpr UINT WM_TASK_STATUS = WM_USER + 240;

constexpr std::int32_t STATUS_PROCESSING = 0;
constexpr std::int32_t STATUS_FAILED = 1;
constexpr std::int32_t STATUS_SUCCEEDED = 2;

struct TaskStatus {
    std::int32_t taskId;
    std::int32_t status;
};

// Posts WM_TASK_STATUS with a new TaskStatus to `owner`, from any thread. The record is not lost
// with its window: it is freed here when the post fails, and by the message queue when
// the window is destroyed while the message still waits.
void PostTaskStatus(HWND owner, std::int32_t taskId, std::int32_t status);

struct ConversionTask {
    HWND owner = nullptr;       // window the job posts WM_TASK_STATUS to
    std::string inputPath;      // UTF-8 path of the HEIF file
    std::string outputPath;     // UTF-8 path of the file to write, used unchanged
    std::string format;         // "jpg", "png" or "bmp"
    std::int32_t quality = 90;  // JPEG quality
    bool keepExif = true;       // whether a JPEG carries the photo's Exif block
    std::int32_t taskId = 0;

    // Copies the values into this record and starts RunConversionJob on a detached thread.
    // The thread works on its own copy, so the record may be destroyed at any time after.
    // Returns false (and posts nothing) when the thread cannot be started.
    bool Start(HWND owner, const std::string& inputPath, const std::string& outputPath,
               const std::string& format, std::int32_t quality, bool keepExif,
               std::int32_t taskId);
};

// The job itself, on the calling thread: both notifications, the output file, the diagnostics.
void RunConversionJob(const ConversionTask& task);
