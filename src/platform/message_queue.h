// Window handles and the UI thread's message queue.
//
// Every window object registers here and gets a handle. PostMessageW may be called from any
// thread: it queues the message and returns at once. The queue is drained on the UI thread,
// either by a classic GetMessageW/DispatchMessageW loop (the headless converter, tests) or by the
// Qt event loop, which installs a wake hook so that a post reaches it (the desktop program).
// DispatchMessageW calls the window's current procedure; a message for a window that is gone by
// then is dropped, and PostMessageW to a window that is gone fails. Messages still queued for a
// window are dropped when it is destroyed.
#pragma once

#include <functional>

#include "platform/win_types.h"

// Registers a window object with its procedure; the procedure may be replaced later.
HWND CreateWindowHandle(WNDPROC procedure, LONG_PTR userData = 0);
// Unregisters a handle; messages still queued for it are dropped (and disposed of, see below).
void DestroyWindowHandle(HWND hwnd);

BOOL IsWindow(HWND hwnd);
LONG_PTR GetWindowLongPtrW(HWND hwnd, int index);
// Returns the previous value; 0 for a handle that is not a window.
LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value);
// The 32-bit values of a window: GWL_STYLE, GWL_EXSTYLE (a procedure does not fit in them).
LONG GetWindowLongW(HWND hwnd, int index);
LONG SetWindowLongW(HWND hwnd, int index, LONG value);
// Called on the calling thread after a window's style or extended style was changed through
// Set/SetWindowLongPtrW, so that the real window can follow.
void SetWindowStyleHook(std::function<void(HWND, int index)> hook);

LRESULT CallWindowProcW(WNDPROC procedure, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Calls the window's procedure directly on the calling thread; 0 when the handle is not a window.
LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Queues a message for the UI thread. FALSE when the handle is not a window (nothing is queued).
BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Queues WM_QUIT with the exit code as wParam.
void PostQuitMessage(int exitCode);

// Waits for the next message. Returns 0 for WM_QUIT, otherwise non-zero.
BOOL GetMessageW(MSG* msg);
// Waits up to timeoutMs for the next message; FALSE when none came. WM_QUIT is returned as is.
BOOL GetMessageTimeout(MSG* msg, int timeoutMs);
// Takes the next message if there is one.
BOOL PeekMessageW(MSG* msg);
LRESULT DispatchMessageW(const MSG* msg);

// Called, from the posting thread, after every post; the Qt layer uses it to wake its loop.
void SetMessageWakeHook(std::function<void()> hook);

// A message may carry something its receiver owns and frees, such as a heap record in wParam.
// When the message is dropped because its window is gone, nobody receives it, so the queue hands
// its parameters to the disposer set for that message number instead: exactly once for each
// dropped message, on the thread that destroys the window (or dispatches the message). A
// delivered message is never disposed of, and a message without a disposer is simply dropped.
// Disposers run outside the queue's locks. Returns the previous disposer; nullptr removes it.
using MessageDisposer = void (*)(WPARAM wParam, LPARAM lParam);
MessageDisposer SetMessageDisposer(UINT message, MessageDisposer disposer);
