// The UI thread and the one way across to it.
//
// The rule: every window, control and timer lives on the UI thread (the thread that made the
// application) and is used there only. Debug and sanitizer builds check it (OnUiThreadOnly) and
// end the program with a message when it is broken.
//
// Code on another thread (a conversion job, the upgrade check, the automatic login, a download)
// hands work over once, at the window or dialog boundary: it posts a window message
// (PostMessageW), or it runs a function on the UI thread:
// - RunOnUiThread queues the function and returns at once; the function runs later, on the UI
//   thread, unless the application goes away first.
// - RunOnUiThreadAndWait runs it there and blocks the caller until it has returned, for a result
//   only the UI thread can give (a modal dialog's answer). On the UI thread itself it calls the
//   function directly. When the UI loop has ended (the quit message) or the application goes
//   away before the function ran, it returns false without running it; a caller then goes on as
//   if the dialog had been cancelled. An exception thrown by the function reaches the caller.
// Neither may be called with a lock held that the UI thread may take.
#pragma once

#include <functional>
#include <utility>

bool IsUiThread();

// Ends the program with a message naming `operation` when called off the UI thread (debug and
// sanitizer builds; release builds do not check).
void AssertUiThread(const char* operation);

void RunOnUiThread(std::function<void()> function);
bool RunOnUiThreadAndWait(const std::function<void()>& function);

// The message pump's hooks: the quit message ends the UI loop (waiting callers return false, new
// ones fail at once) until a new loop starts.
void EndUiThreadCalls();
void ResumeUiThreadCalls();

// For the platform layer and the UI library: checks the rule, then calls `function` here.
template <typename Function>
decltype(auto) OnUiThreadOnly(Function&& function, const char* caller = __builtin_FUNCTION()) {
    AssertUiThread(caller);
    return std::forward<Function>(function)();
}
