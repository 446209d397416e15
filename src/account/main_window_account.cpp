#include "account/main_window_account.h"

#include "account/dialog_support.h"
#include "account/feedback_dialog.h"
#include "account/login_dialog.h"
#include "account/person_center_dialog.h"
#include "account/register_dialog.h"

void OpenLoginDialog(CWindowWnd* mainWindow) {
    RunAccountDialog(new LoginDialog(mainWindow), mainWindow->GetHWND());
}

void OpenRegisterDialog(CWindowWnd* mainWindow) {
    RunAccountDialog(new RegisterDialog(mainWindow), mainWindow->GetHWND());
}

void OpenFeedbackDialog(CWindowWnd* mainWindow) {
    RunAccountDialog(new FeedbackDialog(mainWindow), mainWindow->GetHWND());
}

void OpenPersonCenter(CWindowWnd* mainWindow, CControlUI* username) {
    PersonCenterDialog::Open(mainWindow, username);
}
