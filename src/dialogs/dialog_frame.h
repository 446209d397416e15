// What the two message dialogs do alike when their window is created: drop the system caption
// (the layout draws its own) and cast a soft grey shadow.
#pragma once

#include "dialogs/wnd_shadow.h"
#include "platform/window.h"

// The shadow's colour, as the dialogs give it.
inline constexpr LPCTSTR kDialogShadowColor = L"#9E9D9D";

// "#RRGGBB" as a COLORREF (red in the low byte); black for text of another form.
COLORREF ParseHexColor(LPCTSTR text);

// Clears WS_CAPTION, sets WS_CLIPSIBLINGS | WS_CLIPCHILDREN, and attaches the shadow: size 4,
// offsets 0 (sharpness and darkness keep their defaults), the dialogs' shadow colour.
void FrameMessageDialog(HWND hwnd, CWndShadow& shadow);
