/*
 * Brings the running instance's marked window forward: enumeration finds it, then it and its last
 * active pop-up are raised.
 */
#include "app/instance_hand_over.h"

#include "platform/window.h"
#include "platform/window_enum.h"

namespace {

BOOL FindMarked(HWND hwnd, LPARAM found) {
    // Returning TRUE keeps enumerating; the first marked window is stored and FALSE stops the
    // enumeration.
    if (!GetPropW(hwnd, kInstanceWindowProperty)) return TRUE;
    *reinterpret_cast<HWND*>(found) = hwnd;
    return FALSE;
}

}  // namespace

bool BringMarkedWindowForward() {
    HWND marked = nullptr;
    EnumWindows(FindMarked, reinterpret_cast<LPARAM>(&marked));
    if (!marked) return false;
    if (IsIconic(marked)) ShowWindow(marked, SW_RESTORE);
    ShowWindow(marked, SW_SHOW);
    SetForegroundWindow(marked);
    SetForegroundWindow(GetLastActivePopup(marked));
    return true;
}
