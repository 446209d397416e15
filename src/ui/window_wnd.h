// CWindowWnd: a window object with a native window behind it. Subclasses name their window
// class and handle messages in HandleMessage; OnFinalMessage runs once the window is gone (the
// place where self-owning windows delete themselves).
//
// Every operation may be called from any thread; it runs on the UI thread. ShowModal blocks its
// caller until the window is destroyed.
#pragma once

#include "platform/message_box.h"
#include "platform/window.h"

// The style the program's dialogs are created with: a visible pop-up with caption and system
// menu that clips its siblings and children (the skin's base then drops the caption).
constexpr DWORD UI_WNDSTYLE_DIALOG =
    WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU;
constexpr DWORD UI_WNDSTYLE_EX_DIALOG = WS_EX_WINDOWEDGE;

class CWindowWnd {
  public:
    CWindowWnd() = default;
    virtual ~CWindowWnd() = default;
    CWindowWnd(const CWindowWnd&) = delete;
    CWindowWnd& operator=(const CWindowWnd&) = delete;

    HWND GetHWND() const { return hwnd_; }
    operator HWND() const { return hwnd_; }  // NOLINT: used where a handle is wanted

    bool RegisterWindowClass();
    // nullptr when the window could not be made (its layout missing, say); the object then
    // stays with its creator.
    HWND Create(HWND parent, LPCTSTR name, DWORD style, DWORD exStyle, int x = CW_USEDEFAULT,
                int y = CW_USEDEFAULT, int cx = CW_USEDEFAULT, int cy = CW_USEDEFAULT,
                HMENU menu = nullptr);
    HWND Create(HWND parent, LPCTSTR name, DWORD style, DWORD exStyle, const RECT& rect,
                HMENU menu = nullptr);

    void ShowWindow(bool show = true, bool takeFocus = true);
    // Shows the window modal to its owner and waits until it is destroyed; returns the result
    // given to Close (0 when it was closed otherwise, or could not be shown).
    UINT ShowModal();
    // Asks the window to close with a result (posted: it closes once the UI thread gets to it).
    void Close(UINT result = IDOK);
    // Centres on the owner when it is shown, otherwise on the work area of the screen.
    void CenterWindow();
    // The icon "icons/<number>.png" of the resource folder, when there is one. The first icon set
    // in the program also becomes the icon of the windows that set none.
    void SetIcon(UINT resource);
    void ResizeClient(int cx = -1, int cy = -1);

    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    LRESULT PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

  protected:
    virtual LPCTSTR GetWindowClassName() const = 0;
    virtual UINT GetClassStyle() const { return 0; }
    virtual LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    virtual void OnFinalMessage(HWND hwnd);

    static LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    HWND hwnd_ = nullptr;

  private:
    // Where ShowModal waits for the close result; outlives this object.
    UINT* modalResult_ = nullptr;
};
