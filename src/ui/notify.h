// Notifications from controls to the window that holds them, and the builder's callback.
#pragma once

#include "platform/win_types.h"
#include "ui/dui_string.h"

class CControlUI;

// Notification types the controls send.
inline constexpr LPCTSTR DUI_MSGTYPE_CLICK = L"click";
inline constexpr LPCTSTR DUI_MSGTYPE_SELECTCHANGED = L"selectchanged";
inline constexpr LPCTSTR DUI_MSGTYPE_ITEMSELECT = L"itemselect";
inline constexpr LPCTSTR DUI_MSGTYPE_ITEMCLICK = L"itemclick";
inline constexpr LPCTSTR DUI_MSGTYPE_TEXTCHANGED = L"textchanged";
inline constexpr LPCTSTR DUI_MSGTYPE_RETURN = L"return";
inline constexpr LPCTSTR DUI_MSGTYPE_VALUECHANGED = L"valuechanged";

struct TNotifyUI {
    CDuiString sType;
    CDuiString sVirtualWnd;
    CControlUI* pSender = nullptr;
    DWORD dwTimestamp = 0;
    POINT ptMouse;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

// Receives the notifications of a window's controls, on the UI thread.
class INotifyUI {
  public:
    virtual void Notify(TNotifyUI& msg) = 0;

  protected:
    ~INotifyUI() = default;
};

// Makes the controls of element names the library does not know (nullptr: skip the element).
class IDialogBuilderCallback {
  public:
    virtual CControlUI* CreateControl(LPCTSTR pstrClass) = 0;

  protected:
    ~IDialogBuilderCallback() = default;
};
