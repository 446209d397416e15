// What the main window's account and feedback controls open. UI thread only.
#pragma once

#include "ui/ui.h"

// "login": the login dialog, modal.
void OpenLoginDialog(CWindowWnd* mainWindow);
// "register": the registration dialog, modal.
void OpenRegisterDialog(CWindowWnd* mainWindow);
// "feedback" and the menu's feedback item: the feedback dialog, modal.
void OpenFeedbackDialog(CWindowWnd* mainWindow);
// "username": the account panel, just below the control, not modal.
void OpenPersonCenter(CWindowWnd* mainWindow, CControlUI* username);
