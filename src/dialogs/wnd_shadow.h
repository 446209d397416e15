// A soft drop shadow for a window. The shadow is a layered, click-through window owned by its
// parent that shows the blurred outline of the parent (RenderShadow). It follows the parent by
// taking over the parent's window procedure, so the parent's own code needs no changes.
//
// Threads: everything but InitShadowClass runs on the thread that owns the parent window. The
// table from parents to their shadows is shared by all threads that own windows and is locked.
#pragma once

#include <cstdint>

#include "dialogs/shadow_render.h"
#include "platform/window.h"

class CWndShadow {
  public:
    CWndShadow() = default;
    CWndShadow(const CWndShadow&) = delete;
    CWndShadow& operator=(const CWndShadow&) = delete;
    // Leaves the shadow window and the parent's procedure to the parent's destruction. A shadow
    // that dies before its parent unhooks itself first, so the parent never calls into a dead
    // object.
    virtual ~CWndShadow();

    // Registers the shadow window class once per process. False when already done or when the
    // desktop cannot show translucent windows; shadows then stay off.
    static bool InitShadowClass(HINSTANCE instance);

    // Creates the shadow window for `parent` and takes over its window procedure. Does nothing
    // when InitShadowClass did not succeed, when this shadow is already attached or when the
    // parent already has a shadow.
    void Attach(HWND parent);

    // Each setter refuses values outside -20..20 and otherwise redraws a shown shadow.
    bool SetSize(int size);
    bool SetOffset(int x, int y);
    bool SetColor(COLORREF color);

    // The layered window, or the invalid handle before Attach and after the parent's end.
    HWND ShadowWindow() const { return shadowWindow_; }

  private:
    enum Status : BYTE { kEnabled = 1, kShadowShown = 2, kParentShown = 4 };

    static LRESULT ParentWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void OnParentMessage(HWND parent, UINT message, WPARAM wParam, LPARAM lParam);
    void Redraw(HWND parent);
    void RedrawIfShown();
    ShadowLook Look() const;

    HWND shadowWindow_ = reinterpret_cast<HWND>(~static_cast<std::uintptr_t>(0));
    WNDPROC savedParentProc_ = nullptr;
    BYTE status_ = 0;
    BYTE darkness_ = 150;
    BYTE sharpness_ = 5;
    signed char size_ = 0;
    signed char offsetX_ = 5;
    signed char offsetY_ = 5;
    // The parent's client size from its last WM_SIZE: width in the low word, height in the high.
    DWORD lastParentSize_ = 0;
    bool updatePending_ = false;
    COLORREF color_ = 0;
};
