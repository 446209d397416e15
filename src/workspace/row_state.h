// The state marks of an image-list row: which of "status-waiting", "status-processing",
// "status-sucess" and "status-failed" shows, and whether "preview" does. UI thread only.
#pragma once

#include <string>

class CContainerUI;

enum class RowState { kWaiting, kProcessing, kFailed, kSucceeded };

// Shows the state's mark and hides the others. "preview" shows after a success and hides while
// the row waits or converts; a failure leaves it as it was. The failed mark's tool tip is
// `failureTip` (why the job failed).
void ShowRowState(CContainerUI* row, RowState state, const std::wstring& failureTip = {});
