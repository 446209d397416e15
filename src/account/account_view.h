// The main window's account controls: "login", "separator" and "register" while nobody is logged
// in, "username" (showing the account) after a login. The main window owns the controls; the
// account code switches them by name. UI thread only.
#pragma once

#include <string>

#include "ui/ui.h"

// Shows `account` (system code page) in "username" and makes it visible; hides "login",
// "separator" and "register".
void ShowLoggedIn(CWindowWnd* mainWindow, const std::string& account);
// The way back after logout: "login", "separator", "register" shown, "username" hidden.
void ShowLoggedOut(CWindowWnd* mainWindow);
