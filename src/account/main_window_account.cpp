/*
 * Opens the account dialogs for the main window. The login, registration and feedback dialogs are
 * created with new and run modally over it, while PersonCenterDialog::Open places and shows the
 * account panel without a modal loop.
 */
#include "account/main_window_account.h"

#include "account/feedback_dialog.h"
#include "account/login_dialog.h"
#include "account/person_center_dialog.h"
#include "account/register_dialog.h"
#include "dialogs/run_modal.h"

void OpenLoginDialog(CWindowWnd* mainWindow) {
    RunModalDialog(new LoginDialog(mainWindow), mainWindow->GetHWND());
}

void OpenRegisterDialog(CWindowWnd* mainWindow) {
    RunModalDialog(new RegisterDialog(mainWindow), mainWindow->GetHWND());
}

void OpenFeedbackDialog(CWindowWnd* mainWindow) {
    RunModalDialog(new FeedbackDialog(mainWindow), mainWindow->GetHWND());
}

void OpenPersonCenter(CWindowWnd* mainWindow, CControlUI* username) {
    PersonCenterDialog::Open(mainWindow, username);
}
