#include "workspace/prompts.h"

void ShowPromptBox(CWindowWnd* owner, LPCTSTR text) {
    MessageBoxW(owner ? owner->GetHWND() : nullptr, text, L"", MB_OK);
}

UINT ShowMessageBox(CWindowWnd* owner, LPCTSTR text) {
    return MessageBoxW(owner ? owner->GetHWND() : nullptr, text, L"", MB_OKCANCEL) == IDOK ? 1 : 0;
}
