/*
 * Shared framing for both message dialogs: it strips the caption, hooks a shadow onto the window
 * and gives it a colour parsed from a hex string.
 */
#include "dialogs/dialog_frame.h"

#include <cwchar>

COLORREF ParseHexColor(LPCTSTR text) {
    unsigned int red = 0, green = 0, blue = 0;
    if (!text || std::swscanf(text, L"#%2X%2X%2X", &red, &green, &blue) != 3) return 0;
    // Red goes in the low byte, so "#9E9D9D" gives 0x9D9D9E.
    return static_cast<COLORREF>(red | (green << 8) | (blue << 16));
}

void FrameMessageDialog(HWND hwnd, CWndShadow& shadow) {
    LONG style = GetWindowLongW(hwnd, GWL_STYLE);
    style &= ~static_cast<LONG>(WS_CAPTION);
    SetWindowLongW(hwnd, GWL_STYLE, style | static_cast<LONG>(WS_CLIPSIBLINGS | WS_CLIPCHILDREN));
    shadow.Attach(hwnd);
    shadow.SetSize(4);
    shadow.SetOffset(0, 0);
    shadow.SetColor(ParseHexColor(kDialogShadowColor));
}
