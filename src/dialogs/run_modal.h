// Running a skin dialog modally, the way every window of the program opens its dialogs.
#pragma once

#include "ui/ui.h"

// Creates `dialog` as a pop-up of `parent` (none: a window of its own) with the dialog style,
// centres it and runs it modally; returns its result. The dialog deletes itself once its window
// is gone; one that never got a window is deleted here, and 0 is returned. `shown`, when given,
// holds the dialog's window while its loop runs.
UINT RunModalDialog(WindowImplBase* dialog, HWND parent, HWND* shown = nullptr);
