// Drains the posted-message queue on the Qt event loop of the UI thread.
#pragma once

// Installs the queue's wake hook: every post schedules one drain on the UI thread, which
// dispatches the queued messages in order; WM_QUIT ends the application's event loops with its
// exit code. Messages posted before the call are drained too.
void InstallQtMessagePump();

// Runs the UI thread's event loop until WM_QUIT is dispatched (at once when one already was) and
// returns its exit code.
int RunUntilQuitMessage();
