/*
 * Toggles a row's named state marks; a mark missing from the row's layout is skipped rather than
 * treated as an error.
 */
#include "workspace/row_state.h"

#include "ui/containers.h"

namespace {

void SetVisibleIfThere(CContainerUI* row, LPCTSTR name, bool visible) {
    if (CControlUI* control = row->FindSubControl(name)) control->SetVisible(visible);
}

}  // namespace

void ShowRowState(CContainerUI* row, RowState state, const std::wstring& failureTip) {
    // A null row does nothing.
    if (!row) return;
    SetVisibleIfThere(row, L"status-waiting", state == RowState::kWaiting);
    SetVisibleIfThere(row, L"status-processing", state == RowState::kProcessing);
    SetVisibleIfThere(row, L"status-sucess", state == RowState::kSucceeded);
    SetVisibleIfThere(row, L"status-failed", state == RowState::kFailed);
    if (state != RowState::kFailed)
        SetVisibleIfThere(row, L"preview", state == RowState::kSucceeded);
    if (state == RowState::kFailed) {
        // The tip is set only for a failure; other states leave whatever tip the failed mark last
        // had.
        if (CControlUI* failed = row->FindSubControl(L"status-failed")) {
            failed->SetToolTip(failureTip.c_str());
        }
    }
}
