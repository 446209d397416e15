// CControlUI: the base of every control of a skin layout.
//
// A control is shown by a Qt widget and has the skin's attributes and a place in its window's
// control tree. Most controls keep their whole state themselves and make their widget only when
// it is needed (a list with thousands of rows shows a few dozen of them); such a control can give
// its widget up again and make it anew later. Controls whose state lives in their widget (edits,
// combos, bars) have it for life.
//
// Threads: controls, windows and timers belong to the UI thread and are used there only; debug
// and sanitizer builds end the program when one is used from another thread. Notifications go to
// the window's Notify on the UI thread. Code on another thread (a job, the upgrade check, the
// automatic login, a download) hands its work over once, at the window or dialog boundary:
// - PostMessageW(hwnd, ...) queues a message for the window, from any thread;
// - RunOnUiThread(function) (platform/ui_thread.h) queues a function for the UI thread and
//   returns at once;
// - RunOnUiThreadAndWait(function) runs it on the UI thread and blocks the caller until it has
//   returned, for a modal dialog's answer; on the UI thread it calls the function directly, and
//   once the UI loop has ended it returns false without running it.
// Never hold a lock across these calls that the UI thread may take.
#pragma once

#include <QPointer>
#include <QWidget>
#include <map>
#include <string>

#include "platform/window.h"
#include "ui/dui_string.h"

class CPaintManagerUI;

class CControlUI {
  public:
    CControlUI();
    virtual ~CControlUI();
    CControlUI(const CControlUI&) = delete;
    CControlUI& operator=(const CControlUI&) = delete;

    virtual LPCTSTR GetClass() const;
    // this when the control is of the named kind ("Control", "Label", "Button", "Option", ...).
    virtual void* GetInterface(LPCTSTR name);

    CDuiString GetName() const;
    void SetName(LPCTSTR name);
    virtual CDuiString GetText() const;
    virtual void SetText(LPCTSTR text);
    CDuiString GetToolTip() const;
    void SetToolTip(LPCTSTR text);
    CDuiString GetUserData() const;
    void SetUserData(LPCTSTR data);
    UINT_PTR GetTag() const;
    void SetTag(UINT_PTR tag);

    // Whether the control itself is shown (its containers may still be hidden).
    bool IsVisible() const;
    virtual void SetVisible(bool visible = true);
    // Whether the control itself takes input (its containers may still be disabled).
    bool IsEnabled() const;
    virtual void SetEnabled(bool enabled = true);
    bool IsMouseEnabled() const;
    // A control without the mouse lets clicks through to what lies below.
    void SetMouseEnabled(bool enabled = true);
    void SetFocus();
    bool IsFocused() const;
    // The control's rectangle in its window's client coordinates.
    RECT GetPos() const;

    // Size in the layout: 0 means "take a share of the free space".
    int GetFixedWidth() const { return fixedWidth_; }
    int GetFixedHeight() const { return fixedHeight_; }
    void SetFixedWidth(int width);
    void SetFixedHeight(int height);
    // Space kept free around the control inside its container.
    RECT GetPadding() const { return padding_; }
    void SetPadding(RECT padding);
    // 0xAARRGGBB.
    void SetBkColor(DWORD color);

    // Skin attributes, as the layout files give them (see skin/README.md).
    virtual void SetAttribute(LPCTSTR name, LPCTSTR value);
    // name="value" pairs separated by blanks.
    void SetAttributeList(LPCTSTR list);

    CControlUI* GetParent() const { return parent_; }
    CPaintManagerUI* GetManager() const { return manager_; }
    virtual void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true);

    // The first control named so (without regard to case), this one included.
    virtual CControlUI* FindNamed(LPCTSTR name);

    // The Qt widget, for the layer itself, tools and tests; made now if the control has none
    // (with those of its containers, so that it lands in its place). UI thread only.
    QWidget* GetWidget() const;
    // The widget if the control has one now; never makes one.
    QWidget* GetRealizedWidget() const { return widget_; }
    // Whether the control, and all it holds, can give its widget up and make it again later.
    virtual bool CanReleaseWidget() const;
    // Gives the widget up, with those of the controls inside; GetWidget makes them anew.
    void ReleaseWidget();

  protected:
    using WidgetFactory = QWidget* (*)();
    // For subclasses whose widget is made when first needed, and may be given up.
    explicit CControlUI(WidgetFactory factory);
    // For subclasses that bring their own widget and keep it for life. The control owns it.
    explicit CControlUI(QWidget* widget);
    // A widget the factory made is attached: show the control's state in it and connect its
    // signals. Overrides call their base first.
    virtual void SetUpWidget(QWidget*) {}
    // The widget is being given up: forget it (it is deleted later). Containers forget those of
    // their children too.
    virtual void ForgetWidget();
    // A child's size or visibility changed (lists place their rows themselves).
    virtual void OnChildLayoutChanged(CControlUI*) {}
    // Sends a notification to the window's notifiers (UI thread).
    void SendNotify(LPCTSTR type, WPARAM wParam = 0, LPARAM lParam = 0);
    // The text changed: show it in the widget.
    virtual void ApplyText();
    // Recomposes the widget's style sheet from the style attributes.
    void ApplyStyle();
    void SetStyleValue(const std::wstring& state, const std::wstring& property,
                       const std::wstring& value);

    CDuiString text_;

  private:
    friend class CContainerUI;  // forgets its children's widgets with its own
    void Attach(QWidget* widget);
    void Realize();
    // Forgets the widget and deletes it once control returns to the event loop.
    void DropWidget();
    void ChildLayoutChanged();

    WidgetFactory factory_ = nullptr;
    QPointer<QWidget> widget_;
    CPaintManagerUI* manager_ = nullptr;
    CControlUI* parent_ = nullptr;
    CDuiString name_;
    CDuiString toolTip_;
    CDuiString userData_;
    UINT_PTR tag_ = 0;
    int fixedWidth_ = 0;
    int fixedHeight_ = 0;
    RECT padding_;
    bool visible_ = true;
    bool enabled_ = true;
    bool mouseEnabled_ = true;
    bool handCursor_ = false;
    int uid_ = 0;
    std::wstring skinClass_;
    // state ("" normal, "hover", "pressed", "disabled", "checked") -> property -> value
    std::map<std::wstring, std::map<std::wstring, std::wstring>> style_;
};

// The control a widget made by this library belongs to; nullptr for other widgets.
CControlUI* ControlOfWidget(const QWidget* widget);
