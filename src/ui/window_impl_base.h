// WindowImplBase: the base of every skin window. It builds the layout named by GetSkinFile when
// the window is created, calls InitWindow, sends the controls' notifications to Notify and the
// window's messages to the On... operations and HandleCustomMessage.
//
// A layout's "closebtn", "minbtn", "maxbtn" and "restorebtn" work through the base's Notify:
// "closebtn" closes the window with result 0. A layout with roundcorner="w,h" gives the window
// rounded corners (its window region) whenever it is not maximised. Skin windows draw their own
// caption and edge (see window_frame.h): creation removes WS_CAPTION from the style. A window
// opens no larger than its screen's work area, down to its layout's minimum size. Its title is
// the name it was created with, else its layout's "title", else its owner's.
#pragma once

#include "ui/dialog_builder.h"
#include "ui/notify.h"
#include "ui/paint_manager.h"
#include "ui/window_wnd.h"

class WindowImplBase : public CWindowWnd, public INotifyUI, public IDialogBuilderCallback {
  public:
    WindowImplBase() = default;
    ~WindowImplBase() override = default;

    // After the layout has been built and before the window is shown.
    virtual void InitWindow() {}
    void OnFinalMessage(HWND hwnd) override;
    void Notify(TNotifyUI& msg) override;
    CControlUI* CreateControl(LPCTSTR pstrClass) override;

  protected:
    virtual CDuiString GetSkinFile() = 0;
    UINT GetClassStyle() const override { return CS_DBLCLKS; }

    // Each sets handled to FALSE for default processing to follow; the base's do so, except
    // OnCreate, which builds the layout (-1 when it cannot).
    virtual LRESULT OnCreate(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
    virtual LRESULT OnClose(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
    virtual LRESULT OnDestroy(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
    virtual LRESULT OnNcActivate(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
    virtual LRESULT OnKillFocus(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
    virtual LRESULT OnSize(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
    // Every message the operations above did not handle; handled is FALSE on entry.
    virtual LRESULT HandleCustomMessage(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    CPaintManagerUI m_PaintManager;

  private:
    // A window that neither its creator nor its layout ("title") named takes its owner's name.
    void GiveTitle();
};
