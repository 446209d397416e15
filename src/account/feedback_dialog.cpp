/*
 * A modal dialog that checks the feedback text and contact, posts them as UTF-8 JSON to
 * "/v1/feedback", and shows the result in a prompt before closing. InitWindow finds the controls
 * and starts a one-shot timer that HandleCustomMessage uses to focus the message box. Notify
 * routes the send button to Send and the "contact-us" control to OpenContactPage. busy_ is set
 * while the request runs and makes OnClose refuse to close; OnFinalMessage deletes the object,
 * which must therefore be created with new.
 */
#include "account/feedback_dialog.h"

#include <json/value.h>
#include <json/writer.h>

#include <string>

#include "account/dialog_support.h"
#include "account/http_client.h"
#include "account/service_connection.h"
#include "account/service_reply.h"
#include "account/user_info.h"
#include "common/text_convert.h"
#include "platform/shell_open.h"

namespace {

constexpr wchar_t kLayout[] = L"Feedback.xml";

}  // namespace

FeedbackDialog::FeedbackDialog(CWindowWnd* owner) : owner_(owner) {}

LPCTSTR FeedbackDialog::GetWindowClassName() const {
    return L"意见反馈";
}

void FeedbackDialog::OnFinalMessage(HWND hwnd) {
    try {
        WindowImplBase::OnFinalMessage(hwnd);
        delete this;
    } catch (...) {
        throw "FeedbackDialog::OnFinalMessage";
    }
}

void FeedbackDialog::InitWindow() {
    try {
        content_ = FindAccountControl(m_PaintManager, kLayout, L"feedbackContent");
        contact_ = FindAccountControl(m_PaintManager, kLayout, L"feedbackContact");
        errorTips_ = FindAccountControl(m_PaintManager, kLayout, L"feedbackErrorTips");
        sendButton_ = FindAccountControl(m_PaintManager, kLayout, L"feedbackBtn");
        // Once the window is up, typing goes straight into the message.
        SetTimer(hwnd_, kFocusTimer, kFocusDelayMs, nullptr);
    } catch (...) {
        throw "FeedbackDialog::Init";
    }
}

CDuiString FeedbackDialog::GetSkinFile() {
    try {
        return kLayout;
    } catch (...) {
        throw "FeedbackDialog::GetSkinFile";
    }
}

LRESULT FeedbackDialog::OnClose(UINT, WPARAM, LPARAM, BOOL& handled) {
    // Marking WM_CLOSE handled while busy_ is set keeps the window open during the request;
    // otherwise the close goes on as usual.
    handled = busy_ ? TRUE : FALSE;
    return 0;
}

LRESULT FeedbackDialog::HandleCustomMessage(UINT message, WPARAM wParam, LPARAM, BOOL& handled) {
    handled = FALSE;
    // A one-shot timer: it is killed on its first tick.
    if (message == WM_TIMER && wParam == kFocusTimer) {
        KillTimer(hwnd_, kFocusTimer);
        if (content_) content_->SetFocus();
    }
    return 0;
}

void FeedbackDialog::Notify(TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender) {
        if (msg.pSender == sendButton_) {
            Send();
            return;
        }
        if (msg.pSender->GetName() == L"contact-us") {
            OpenContactPage();
            return;
        }
    }
    WindowImplBase::Notify(msg);
}

void FeedbackDialog::Send() {
    const std::wstring content = TextOf(content_);
    const std::wstring contact = TextOf(contact_);
    // The checks run in this order; the first that fails shows its message and nothing is sent.
    if (content.empty()) return SetTextOf(errorTips_, L"反馈内容不能为空!");
    if (contact.empty()) return SetTextOf(errorTips_, L"联系方式不能为空!");
    if (!UserInfo::Instance().LoggedIn()) return SetTextOf(errorTips_, L"请先登录后进行反馈!");

    ::ShowWindow(hwnd_, SW_HIDE);
    Json::Value request(Json::objectValue);
    request["content"] = WideToUtf8(content);
    request["contact"] = WideToUtf8(contact);
    const std::string body = Json::StyledWriter().write(request);
    const std::string url = CurrentServiceConnection().Url("/v1/feedback");
    std::string response;
    busy_ = true;
    // A false return means the window is gone and `this` may be deleted with it, so no member is
    // touched, busy_ included.
    if (!RequestWhileWaiting(hwnd_,
                             [&] { HttpClient::Instance().PostJson(body, url, response); })) {
        return;
    }
    busy_ = false;

    // The result of PostJson is not checked; the reply text alone decides: unparsable gives the
    // network message, a non-zero "ret" the unknown-error message.
    ServiceReply reply;
    LPCTSTR text = L"反馈信息已提交!";
    if (!reply.Parse(response)) {
        text = L"网络错误!";
    } else if (reply.Ret() != 0) {
        text = L"未知错误";
    }
    ShowAccountPrompt(owner_, hwnd_, text);
    Close(1);
}

void FeedbackDialog::OpenContactPage() {
    // Over HTTPS from the service's own address: a plain-HTTP page could be changed on the way.
    const std::wstring page = AnsiToWide(CurrentServiceConnection().Url("/help/audio"));
    ShellExecuteW(nullptr, L"open", page.c_str(), nullptr, nullptr, SW_SHOWMAXIMIZED);
}
