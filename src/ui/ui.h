// The skin UI library: everything a window of the program needs, in one include.
#pragma once

#include "platform/message_box.h"
#include "platform/window.h"
#include "ui/basic_controls.h"
#include "ui/combo.h"
#include "ui/containers.h"
#include "ui/control.h"
#include "ui/dialog_builder.h"
#include "ui/dui_string.h"
#include "ui/list.h"
#include "ui/notify.h"
#include "ui/paint_manager.h"
#include "ui/resource_manager.h"
#include "ui/window_impl_base.h"
#include "ui/window_wnd.h"
