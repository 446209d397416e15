// CControlUI: the base of every control of a skin layout.
//
// A control is a Qt widget with the skin's attributes and a place in its window's control tree.
// Controls are made on the UI thread (the dialog builder does so). The operations below may be
// called from any thread: off the UI thread they are carried over to it and the caller waits.
// Notifications go to the window's Notify on the UI thread.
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

    // The Qt widget, for the layer itself, tools and tests. UI thread only.
    QWidget* GetWidget() const { return widget_; }

protected:
    // For subclasses that bring their own widget. The control owns it.
    explicit CControlUI(QWidget* widget);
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
    void Attach(QWidget* widget);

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
    bool mouseEnabled_ = true;
    int uid_ = 0;
    // state ("" normal, "hover", "pressed", "disabled", "checked") -> property -> value
    std::map<std::wstring, std::map<std::wstring, std::wstring>> style_;
};

// The control a widget made by this library belongs to; nullptr for other widgets.
CControlUI* ControlOfWidget(const QWidget* widget);
