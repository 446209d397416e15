/*
 * ForgotDialog is a VerifyCodeDialog set up by kForgotNames: the Forgot.xml layout, its control
 * names, the path that sends the SMS code and the reset path. It supplies only the window class
 * name, the skin file and the reaction to the submit result.
 */
#include "account/forgot_dialog.h"

#include "account/dialog_support.h"
#include "account/login_dialog.h"
#include "account/result_codes.h"
#include "dialogs/run_modal.h"

namespace {

const VerifyCodeDialog::Names kForgotNames = {
    L"Forgot.xml",          L"forgotMobilePhone", L"forgotVerifyCodeBtn", L"forgotPwd",
    L"forgotConfirmPwd",    L"forgotVerifyCode",  L"forgotErrorTips",     L"forgotBtn",
    "/v1/smsnotify/forgot", "/v1/forgot",
};

}  // namespace

ForgotDialog::ForgotDialog(CWindowWnd* owner) : VerifyCodeDialog(owner, kForgotNames) {}

LPCTSTR ForgotDialog::GetWindowClassName() const {
    return L"找回密码";
}

CDuiString ForgotDialog::GetSkinFile() {
    try {
        return L"Forgot.xml";
    } catch (...) {
        throw "ForgotDialog::GetSkinFile";
    }
}

VerifyCodeDialog::Outcome ForgotDialog::OnSubmitted(std::optional<std::int32_t> ret) {
    // A reply without a readable "ret" maps to kRetUnreadable and so to the default failure
    // message.
    switch (ret.value_or(kRetUnreadable)) {
        case kRetSuccess:
            Prompt(L"密码重置成功!");
            // On success the login dialog is run as a child of this window before this dialog asks
            // to close.
            RunModalDialog(new LoginDialog(Owner()), GetHWND());
            return Outcome::kClose;
        case kRetNoSuchUser:
            Prompt(L"用户不存在!");
            // kShowAgain keeps the dialog so the user can correct the input and submit again.
            return Outcome::kShowAgain;
        case kRetWrongCode:
            Prompt(L"验证码错误!");
            return Outcome::kShowAgain;
        case kRetCodeExpired:
        // An expired code and a used-up code share one message.
        case kRetCodeUsedUp:
            Prompt(L"验证码无效!");
            return Outcome::kShowAgain;
        default:
            Prompt(L"密码重置失败!");
            return Outcome::kShowAgain;
    }
}
