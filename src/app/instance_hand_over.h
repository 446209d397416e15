// The first instance's side of the single-instance hand-over: a second start asked it to come
// forward.
#pragma once

// The window property by which the main window is known as the running instance's.
inline constexpr wchar_t kInstanceWindowProperty[] = L"Palomarix";

// Finds this process's window marked with kInstanceWindowProperty; restores it when minimised,
// shows it and brings it to the front, then its open dialog (the pop-up it last activated) in
// front of it. False when no window is marked yet. UI thread.
bool BringMarkedWindowForward();
