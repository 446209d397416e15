/*
 * Runs the login form. Notify sends a click on "loginBtn" to LogIn, which checks the phone number
 * and password and posts the login request on a worker through RequestWhileWaiting. When the
 * reply's "ret" is 0, LogIn fills UserInfo, counts the action, saves the credentials and switches
 * the main window to its logged-in view. The "register" and "forgotPwd" links hide this dialog and
 * run the other dialog over it, with the main window as owner. busy_ stays set for the length of a
 * request so that OnClose swallows a close.
 */
#include "account/login_dialog.h"

#include <cstdio>
#include <cwctype>
#include <string>

#include "account/account_view.h"
#include "account/credential_store.h"
#include "account/dialog_support.h"
#include "account/forgot_dialog.h"
#include "account/http_client.h"
#include "account/login_request.h"
#include "account/register_dialog.h"
#include "account/service_reply.h"
#include "account/user_info.h"
#include "common/text_convert.h"
#include "dialogs/run_modal.h"

namespace {

constexpr wchar_t kLayout[] = L"Login.xml";
constexpr std::size_t kPhoneLength = 11;
constexpr std::size_t kLongestPassword = 32;

}  // namespace

LoginDialog::LoginDialog(CWindowWnd* owner) : owner_(owner) {}

LPCTSTR LoginDialog::GetWindowClassName() const {
    return L"登陆";
}

// The dialog is made with new and owns itself: once the base class is done with the window it
// deletes itself, so nothing may use it afterwards.
void LoginDialog::OnFinalMessage(HWND hwnd) {
    try {
        WindowImplBase::OnFinalMessage(hwnd);
        delete this;
    } catch (...) {
        throw "LoginDialog::OnFinalMessage";
    }
}

void LoginDialog::InitWindow() {}

CDuiString LoginDialog::GetSkinFile() {
    try {
        return kLayout;
    } catch (...) {
        throw "LoginDialog::GetSkinFile";
    }
}

LRESULT LoginDialog::OnClose(UINT, WPARAM, LPARAM, BOOL& handled) {
    // The answer to a request under way still belongs to this dialog.
    handled = busy_ ? TRUE : FALSE;
    return 0;
}

LRESULT LoginDialog::HandleCustomMessage(UINT, WPARAM, LPARAM, BOOL& handled) {
    handled = FALSE;
    return 0;
}

void LoginDialog::Notify(TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender) {
        const CDuiString name = msg.pSender->GetName();
        if (name == L"loginBtn") {
            LogIn();
            return;
        }
        if (name == L"register") {
            OpenFollowingDialog(new RegisterDialog(owner_));
            return;
        }
        if (name == L"forgotPwd") {
            OpenFollowingDialog(new ForgotDialog(owner_));
            return;
        }
    }
    WindowImplBase::Notify(msg);
}

void LoginDialog::ShowError(LPCTSTR text) {
    SetTextOf(m_PaintManager.FindControl(L"errorTips"), text);
}

void LoginDialog::LogIn() {
    const std::wstring phone = TextOf(FindAccountControl(m_PaintManager, kLayout, L"account"));
    const std::wstring password = TextOf(FindAccountControl(m_PaintManager, kLayout, L"password"));
    // The checks stop at the first failure, in this order: "1380013800" (10 characters) gets the
    // invalid-number message, while "1380013800a" (11 characters) gets the digits-only message.
    if (phone.empty()) return ShowError(L"手机号不能为空!");
    if (phone.size() != kPhoneLength) return ShowError(L"非法的手机号!");
    for (const wchar_t c : phone) {
        if (!std::iswdigit(static_cast<wint_t>(c))) return ShowError(L"手机号只能为数字!");
    }
    if (password.empty()) return ShowError(L"密码不能为空!");
    if (password.size() > kLongestPassword) return ShowError(L"密码不能超过32位!");

    const std::string account = WideToAnsi(phone);
    const std::string secret = WideToAnsi(password);
    const std::string body = LoginRequestBody(account, secret);
    const std::string url = LoginRequestUrl();
    std::string response;
    int result = -1;
    CControlUI* button = m_PaintManager.FindControl(L"loginBtn");
    if (button) button->SetEnabled(false);
    busy_ = true;
    // The button stays disabled while the request runs; only when RequestWhileWaiting returns true
    // does LogIn go on to re-enable it and read the result.
    if (!RequestWhileWaiting(
            hwnd_, [&] { result = HttpClient::Instance().PostJson(body, url, response); })) {
        return;
    }
    busy_ = false;
    if (button) button->SetEnabled(true);

    // A failed transfer and a reply whose "ret" is not 0, or has no value, both show the same
    // wrong-credentials message.
    if (result != 0) return ShowError(L"账号或密码错误!");
    std::printf("response: %s\n", response.c_str());
    std::fflush(stdout);
    ServiceReply reply;
    if (!reply.Parse(response)) return ShowError(L"未知错误!");
    if (reply.Ret() != 0) return ShowError(L"账号或密码错误!");

    ApplyLoginReply(reply);
    UserInfo& user = UserInfo::Instance();
    // A success without the user record still logs this account in.
    if (user.mobilephone.empty()) user.mobilephone = account;
    // Changing the count makes an automatic login that is still under way give up, so its reply
    // cannot overwrite this login.
    CountAccountAction();
    // If the credentials cannot be saved, the dialog stays open and the main window is not
    // switched.
    if (!CredentialStore::Save(account, secret)) return;
    ShowLoggedIn(owner_, account);
    Close(1);
}

void LoginDialog::OpenFollowingDialog(WindowImplBase* dialog) {
    ::ShowWindow(hwnd_, SW_HIDE);
    RunModalDialog(dialog, hwnd_);
    Close(1);
}
