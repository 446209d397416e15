// Waiting for slow work without freezing the windows.
#pragma once

#include <functional>

// Runs `work` on a thread of its own while the UI thread waits in a local event loop that takes
// no user input: windows keep painting and moving, timers and posted messages go on, but no
// click or key reaches any control, so nothing the user does can start a second request. The
// cursor shows the program is busy meanwhile. Returns once `work` has returned.
//
// UI thread only. `work` must not touch windows or controls (it runs off the UI thread); it
// reports through what it captures, which lives on the caller's stack until this returns.
void RunWhileBusy(const std::function<void()>& work);

// Whether the UI thread is inside RunWhileBusy (a window may refuse to close meanwhile).
bool IsBusy();
