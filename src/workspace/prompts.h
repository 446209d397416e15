// The two modal questions the workspace asks, owned by and centred on the asking window.
#pragma once

#include "ui/ui.h"

// A message with one confirm button.
void ShowPromptBox(CWindowWnd* owner, LPCTSTR text);
// A message with confirm and cancel: 1 when confirmed, 0 when cancelled.
UINT ShowMessageBox(CWindowWnd* owner, LPCTSTR text);
