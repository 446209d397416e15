/*
 * Shared base of the dialogs that need an SMS code: the Names table gives the layout, the control
 * names and the two service paths, and InitWindow looks the controls up once. RequestCode starts a
 * countdown on the code button and GETs the code path with the phone number appended; Tick counts
 * down until the button works again. Submit checks the form, hides the dialog and posts the form
 * as JSON. It then hands the reply's "ret" to OnSubmitted, which chooses between showing the form
 * again and closing.
 */
#include "account/verify_code_dialog.h"

#include <curl/curl.h>
#include <json/value.h>
#include <json/writer.h>

#include <optional>
#include <string>

#include "account/dialog_support.h"
#include "account/http_client.h"
#include "account/service_connection.h"
#include "account/service_reply.h"
#include "common/text_convert.h"

namespace {

// The phone number as one path segment: digits stay as they are, anything else is
// percent-encoded, so that what the user typed can only ever name a phone number.
std::string PathSegment(const std::string& text) {
    std::string segment;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Letters, digits and "-_.~" are copied; any other byte becomes %XX in upper-case hex, so
        // "/" becomes "%2F" and the text cannot add a path segment or a query.
        if ((byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
            (byte >= 'a' && byte <= 'z') || byte == '-' || byte == '_' || byte == '.' ||
            byte == '~') {
            segment += c;
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
            segment += escaped;
        }
    }
    return segment;
}

}  // namespace

VerifyCodeDialog::VerifyCodeDialog(CWindowWnd* owner, const Names& names)
    : owner_(owner), names_(names) {}

// This object is made with new and deletes itself once its window is gone, so nothing may use it
// afterwards.
void VerifyCodeDialog::OnFinalMessage(HWND hwnd) {
    WindowImplBase::OnFinalMessage(hwnd);
    delete this;
}

void VerifyCodeDialog::InitWindow() {
    CPaintManagerUI& pm = m_PaintManager;
    phone_ = FindAccountControl(pm, names_.layout, names_.phone);
    codeButton_ = FindAccountControl(pm, names_.layout, names_.codeButton);
    password_ = FindAccountControl(pm, names_.layout, names_.password);
    confirmation_ = FindAccountControl(pm, names_.layout, names_.confirmation);
    code_ = FindAccountControl(pm, names_.layout, names_.code);
    errorTips_ = FindAccountControl(pm, names_.layout, names_.errorTips);
    submit_ = FindAccountControl(pm, names_.layout, names_.submit);
}

LRESULT VerifyCodeDialog::OnClose(UINT, WPARAM, LPARAM, BOOL& handled) {
    handled = busy_ ? TRUE : FALSE;
    return 0;
}

LRESULT VerifyCodeDialog::HandleCustomMessage(UINT message, WPARAM wParam, LPARAM, BOOL& handled) {
    handled = FALSE;
    // handled stays FALSE, so every message, the countdown timer's included, still reaches the
    // default handling.
    if (message == WM_TIMER && wParam == kCountdownTimer) Tick();
    return 0;
}

void VerifyCodeDialog::Notify(TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender) {
        if (msg.pSender == codeButton_) {
            RequestCode();
            return;
        }
        if (msg.pSender == submit_) {
            Submit();
            return;
        }
    }
    WindowImplBase::Notify(msg);
}

void VerifyCodeDialog::ShowError(LPCTSTR text) {
    SetTextOf(errorTips_, text);
}

void VerifyCodeDialog::Prompt(LPCTSTR text) {
    ShowAccountPrompt(owner_, hwnd_, text);
}

void VerifyCodeDialog::SetCodeButtonSeconds(std::int32_t seconds) {
    CDuiString label;
    label.Format(L"%d 秒", seconds);
    SetTextOf(codeButton_, label);
}

void VerifyCodeDialog::RequestCode() {
    const std::wstring phone = TextOf(phone_);
    if (phone.empty()) return ShowError(L"手机号不能为空!");
    // An empty phone number is reported even during a countdown; any other click while the
    // countdown runs does nothing.
    if (countdownRunning_) return;

    SetCodeButtonSeconds(kCountdownSeconds);
    SetTimer(hwnd_, kCountdownTimer, kCountdownPeriodMs, nullptr);
    countdownRunning_ = true;

    // With codePath "/v1/smsnotify/register" and phone "12345678901", the URL is the base address
    // followed by "/v1/smsnotify/register/12345678901".
    const std::string url =
        CurrentServiceConnection().Url(names_.codePath) + "/" + PathSegment(WideToAnsi(phone));
    std::string response;
    int result = -1;
    busy_ = true;
    if (!RequestWhileWaiting(hwnd_, [&] { result = HttpClient::Instance().Get(url, response); })) {
        return;
    }
    busy_ = false;
    // The countdown goes on either way: the user may ask again once it has run out.
    if (result != 0) Prompt(L"验证码发送失败!");
}

void VerifyCodeDialog::Tick() {
    // When the counter reaches 0, the timer stops, the counter is reset to kCountdownSeconds for
    // the next request and the button offers to ask again.
    --secondsLeft_;
    if (secondsLeft_ <= 0) {
        KillTimer(hwnd_, kCountdownTimer);
        countdownRunning_ = false;
        secondsLeft_ = kCountdownSeconds;
        SetTextOf(codeButton_, L"重新获取");
    } else {
        SetCodeButtonSeconds(secondsLeft_);
    }
}

void VerifyCodeDialog::Submit() {
    const std::wstring phone = TextOf(phone_);
    const std::wstring password = TextOf(password_);
    const std::wstring confirmation = TextOf(confirmation_);
    const std::wstring code = TextOf(code_);
    if (phone.empty()) return ShowError(L"手机号不能为空!");
    if (password.empty()) return ShowError(L"密码不能为空!");
    if (confirmation.empty()) return ShowError(L"确认密码不能为空!");
    if (code.empty()) return ShowError(L"验证码不能为空!");
    // The confirmation is compared only after all four fields are non-empty, so an empty field is
    // always reported first.
    if (confirmation != password) return ShowError(L"确认密码不一致!");

    ::ShowWindow(hwnd_, SW_HIDE);
    Json::Value request(Json::objectValue);
    request["mobilephone"] = WideToAnsi(phone);
    request["password"] = WideToAnsi(password);
    request["code"] = WideToAnsi(code);
    // StyledWriter writes indented, multi-line JSON, and that is the body the service receives.
    const std::string body = Json::StyledWriter().write(request);
    const std::string url = CurrentServiceConnection().Url(names_.submitPath);
    std::string response;
    busy_ = true;
    // The result is not looked at: a failed transfer leaves the response empty, and an empty
    // response is no JSON.
    if (!RequestWhileWaiting(hwnd_,
                             [&] { HttpClient::Instance().PostJson(body, url, response); })) {
        return;
    }
    busy_ = false;

    ServiceReply reply;
    // An unparsable reply, as any failed transfer produces, gets the network-error prompt and
    // closes the dialog without calling OnSubmitted.
    if (!reply.Parse(response)) {
        Prompt(L"网络错误!");
        Close(1);
        return;
    }
    if (OnSubmitted(reply.Ret()) == Outcome::kShowAgain) {
        // What the user typed is still there to correct.
        ::ShowWindow(hwnd_, SW_SHOWNORMAL);
    } else {
        Close(1);
    }
}
