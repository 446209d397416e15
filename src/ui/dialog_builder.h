// CDialogBuilder: builds a control tree from a skin layout (see skin/README.md).
#pragma once

#include "ui/dui_string.h"
#include "ui/notify.h"

class CControlUI;
class CPaintManagerUI;

class CDialogBuilder {
  public:
    // xml is a file in the resource folder (or XML text). A layout whose root is <Window> gives
    // its window attributes to the manager and builds the one control inside; any other root is
    // a fragment (a list row, say) and is built as it stands. Element names the library does
    // not know go to the callback. The tree joins the manager (it receives notifications) but
    // not its window: the caller adds it somewhere. nullptr when the file cannot be read or
    // parsed; what went wrong goes to standard error. Runs on the UI thread.
    CControlUI* Create(const CDuiString& xml, LPCTSTR type = nullptr,
                       IDialogBuilderCallback* callback = nullptr,
                       CPaintManagerUI* manager = nullptr, CControlUI* parent = nullptr);
};

// The control for an element name of the skin format ("Button", "VerticalLayout", ...).
CControlUI* CreateBuiltinControl(LPCTSTR elementName);
