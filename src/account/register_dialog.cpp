/*
 * Registration is VerifyCodeDialog with the register layout, control names and service paths. Only
 * OnSubmitted is its own: it turns the submit reply's "ret" into a prompt and decides whether the
 * dialog closes or the form shows again.
 */
#include "account/register_dialog.h"

#include "account/result_codes.h"

namespace {

// The order of these values must follow the members of VerifyCodeDialog::Names; the layout must
// match the file GetSkinFile returns.
const VerifyCodeDialog::Names kRegisterNames = {
    L"Register.xml",          L"registerMobilePhone", L"registerVerifyCodeBtn", L"registerPwd",
    L"registerConfirmPwd",    L"registerVerifyCode",  L"registerErrorTips",     L"registerBtn",
    "/v1/smsnotify/register", "/v1/register",
};

}  // namespace

RegisterDialog::RegisterDialog(CWindowWnd* owner) : VerifyCodeDialog(owner, kRegisterNames) {}

LPCTSTR RegisterDialog::GetWindowClassName() const {
    return L"用户注册";
}

CDuiString RegisterDialog::GetSkinFile() {
    try {
        return L"Register.xml";
    } catch (...) {
        throw "RegisterDialog::GetSkinFile";
    }
}

VerifyCodeDialog::Outcome RegisterDialog::OnSubmitted(std::optional<std::int32_t> ret) {
    // A "ret" without a value becomes kRetUnreadable and, like any unknown code, closes the dialog
    // without a prompt.
    switch (ret.value_or(kRetUnreadable)) {
        case kRetSuccess:
            Prompt(L"用户注册成功!");
            return Outcome::kClose;
        case kRetPhoneRegistered:
            Prompt(L"该用户已注册过!");
            return Outcome::kShowAgain;
        case kRetWrongCode:
            Prompt(L"验证码错误!");
            return Outcome::kShowAgain;
        case kRetCodeExpired:
        case kRetCodeUsedUp:
            Prompt(L"验证码无效!");
            return Outcome::kShowAgain;
        default:
            return Outcome::kClose;
    }
}
