// How a conversion job reports to its window: WM_TASK_STATUS carrying a TaskStatus.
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
    std::string reason;  // STATUS_FAILED: why, in the job's words (one line, no "\n")
};

// Posts WM_TASK_STATUS with a new TaskStatus to `owner`, from any thread. The record does not
// outlive its window: it is freed here when the post fails, and by the message queue when the
// window is destroyed while the message still waits.
void PostTaskStatus(HWND owner, std::int32_t taskId, std::int32_t status, std::string reason = {});
