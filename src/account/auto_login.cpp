/*
 * Runs the start-up login on a detached thread and hands its result to the UI thread.
 * StartAutoLogin registers a disposer for WM_AUTO_LOGIN_REPLY and starts AutoLoginThread with the
 * main window and the current AccountActionCount(). The thread loads and parses the stored
 * credentials, posts them to the login URL and posts a heap AutoLoginReply to the window.
 * OnAutoLoginReply takes ownership of that record, drops it when the action count has moved on,
 * and otherwise applies the reply and shows the logged-in view.
 */
#include "account/auto_login.h"

#include <glog/logging.h>
#include <json/reader.h>
#include <json/value.h>

#include <cstdio>
#include <memory>
#include <thread>

#include "account/account_view.h"
#include "account/credential_store.h"
#include "account/http_client.h"
#include "account/login_request.h"
#include "account/service_reply.h"
#include "account/user_info.h"

namespace {

// The error lines carry the main window's name as their source, as they always have.
#define AUTO_LOGIN_ERROR() google::LogMessage("MainWnd", __LINE__, google::GLOG_ERROR).stream()

// Disposer for WM_AUTO_LOGIN_REPLY: deletes the AutoLoginReply carried in wParam; lParam is
// unused.
void DisposeReply(WPARAM wParam, LPARAM) {
    delete reinterpret_cast<AutoLoginReply*>(wParam);
}

// A missing member or one that is not a string reads as empty, which makes AutoLoginThread stop
// without a request.
std::string StringMember(const Json::Value& object, const char* name) {
    const Json::Value* member = object.find(name, name + std::char_traits<char>::length(name));
    return member != nullptr && member->isString() ? member->asString() : std::string();
}

}  // namespace

void StartAutoLogin(HWND mainWindow) {
    // The disposer is registered before the thread exists, so it is in place before any reply can
    // be posted; the action count taken here is what OnAutoLoginReply compares against.
    SetMessageDisposer(WM_AUTO_LOGIN_REPLY, &DisposeReply);
    std::thread(AutoLoginThread, AutoLoginStart{mainWindow, AccountActionCount()}).detach();
}

void AutoLoginThread(AutoLoginStart start) {
    std::string text;
    // No readable file ends the thread silently; a file that does not decipher gives empty text,
    // which fails the parse below and is logged.
    if (!CredentialStore::Load(text)) return;

    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value credentials;
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), &credentials, &errors) ||
        !credentials.isObject()) {
        AUTO_LOGIN_ERROR() << "json parse err";
        return;
    }
    const std::string account = StringMember(credentials, "account");
    const std::string password = StringMember(credentials, "password");
    if (account.empty() || password.empty()) return;

    std::string response;
    // Any non-zero result from PostJson, whether a network failure or a non-2xx reply, is logged
    // with the same message.
    const int result = HttpClient::Instance().PostJson(LoginRequestBody(account, password),
                                                       LoginRequestUrl(), response);
    if (result != 0) {
        AUTO_LOGIN_ERROR() << "账号或密码错误!";
        return;
    }
    std::printf("response: %s\n", response.c_str());
    std::fflush(stdout);

    auto* reply = new AutoLoginReply{account, response, start.actionCount};
    // If the post fails, nothing else will ever own the record, so it is freed here.
    if (!PostMessageW(start.mainWindow, WM_AUTO_LOGIN_REPLY, reinterpret_cast<WPARAM>(reply), 0)) {
        delete reply;  // the window is gone
    }
}

void OnAutoLoginReply(CWindowWnd* mainWindow, WPARAM wParam) {
    // The unique_ptr owns the record from here, so every return below frees it; a changed action
    // count means the user logged in or out meanwhile.
    const std::unique_ptr<AutoLoginReply> record(reinterpret_cast<AutoLoginReply*>(wParam));
    if (!record || record->actionCount != AccountActionCount()) return;
    ServiceReply reply;
    if (!reply.Parse(record->reply) || reply.Ret() != 0) return;
    ApplyLoginReply(reply);
    UserInfo& user = UserInfo::Instance();
    // A phone number set by the reply is kept; the stored account fills it only when it is empty.
    if (user.mobilephone.empty()) user.mobilephone = record->account;
    ShowLoggedIn(mainWindow, record->account);
}
