// The Qt side of a window handle, for the UI library built on this layer. UI thread only.
#pragma once

#include "platform/win_types.h"

class QWidget;

// The widget that is the window; nullptr when the handle is not a window.
QWidget* WindowWidget(HWND hwnd);
// The window a top-level widget of this layer stands for; nullptr for any other widget.
HWND WindowFromWidget(const QWidget* widget);
