// CPaintManagerUI: one per window. It holds the window's control tree, finds controls by name,
// hands notifications to the window, and lets the user drag the window by its caption strip.
// Its static part is the process's skin set-up and message loop.
#pragma once

#include <vector>

#include "platform/window.h"
#include "ui/dui_string.h"
#include "ui/notify.h"

class CControlUI;
class QObject;

enum UILIB_RESOURCETYPE {
    UILIB_FILE = 1,
    UILIB_ZIP = 2,
    UILIB_RESOURCE = 3,
    UILIB_ZIPRESOURCE = 4
};

class CPaintManagerUI {
  public:
    CPaintManagerUI();
    ~CPaintManagerUI();
    CPaintManagerUI(const CPaintManagerUI&) = delete;
    CPaintManagerUI& operator=(const CPaintManagerUI&) = delete;

    void Init(HWND hwnd);
    HWND GetPaintWindow() const { return hwnd_; }
    // Shows the tree in the window; the manager owns it from now on.
    bool AttachDialog(CControlUI* root);
    CControlUI* GetRoot() const { return root_; }
    // The first control of the window named so, without regard to case.
    CControlUI* FindControl(LPCTSTR name) const;

    bool AddNotifier(INotifyUI* notifier);
    bool RemoveNotifier(INotifyUI* notifier);
    // Delivers at once, on the UI thread, to every notifier.
    void SendNotify(CControlUI* control, LPCTSTR type, WPARAM wParam = 0, LPARAM lParam = 0);
    void SendNotify(TNotifyUI& msg);

    // The <Window> element of the layout: size="w,h", caption="height" (the strip at the top by
    // which the window is dragged; a double click on it maximises or restores a window with a
    // maximise box), roundcorner="w,h" (corner ellipse), mininfo="w,h", sizebox="l,t,r,b" (the
    // margin along the edges by which a window with a sizing frame is resized), title.
    void SetWindowAttribute(LPCTSTR name, LPCTSTR value);
    SIZE GetInitSize() const { return initSize_; }
    int GetCaptionHeight() const { return captionHeight_; }
    SIZE GetRoundCorner() const { return roundCorner_; }
    SIZE GetMinInfo() const { return minInfo_; }
    RECT GetSizeBox() const { return sizeBox_; }

    // Process-wide set-up.
    static void SetInstance(HINSTANCE instance);
    static HINSTANCE GetInstance();
    static HINSTANCE GetResourceDll();
    // The executable's folder with a trailing "/".
    static CDuiString GetInstancePath();
    static void SetResourcePath(LPCTSTR path);
    static CDuiString GetResourcePath();
    static void SetResourceType(int type);
    static int GetResourceType();
    // Skins are plain files here: the zip name is kept and nothing more.
    static void SetResourceZip(LPCTSTR zip, bool cached = false);
    static void SetResourceZip(const void* data, unsigned int size);
    static CDuiString GetResourceZip();
    // Runs the UI thread's event loop until the quit message (PostQuitMessage).
    static void MessageLoop();
    static void Term();

  private:
    HWND hwnd_ = nullptr;
    CControlUI* root_ = nullptr;
    std::vector<INotifyUI*> notifiers_;
    SIZE initSize_;
    SIZE roundCorner_;
    SIZE minInfo_;
    RECT sizeBox_{};
    int captionHeight_ = 0;
    QObject* captionDragger_ = nullptr;
    class WindowFrame* frame_ = nullptr;
};

// The control of a window's tree named so, without regard to case, for code that holds the
// window but not its manager (tools and tests). Finds controls that have no widget at the time.
CControlUI* FindControlInWindow(HWND hwnd, LPCTSTR name);
