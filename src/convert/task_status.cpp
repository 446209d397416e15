#include "convert/task_status.h"

#include "platform/message_queue.h"

namespace {

void DisposeTaskStatus(WPARAM wParam, LPARAM) {
    delete reinterpret_cast<TaskStatus*>(wParam);
}

}  // namespace

void PostTaskStatus(HWND owner, std::int32_t taskId, std::int32_t status, std::string reason) {
    // Set before the first status is queued; a static's initialisation is thread-safe.
    static const MessageDisposer setOnce = SetMessageDisposer(WM_TASK_STATUS, DisposeTaskStatus);
    static_cast<void>(setOnce);
    auto* message = new TaskStatus{taskId, status, std::move(reason)};
    // The window is gone: nobody will free the record, so the poster does.
    if (!PostMessageW(owner, WM_TASK_STATUS, reinterpret_cast<WPARAM>(message), 0)) {
        delete message;
    }
}
