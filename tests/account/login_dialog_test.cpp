// The login dialog, the account panel and the automatic login against the fake service.
#include <gtest/gtest.h>
#include <json/reader.h>

#include <QApplication>
#include <QWidget>
#include <filesystem>
#include <fstream>
#include <functional>

#include "account/credential_store.h"
#include "account/user_info.h"
#include "account_window_test.h"
#include "platform/window_widget.h"

namespace fs = std::filesystem;

namespace {

// A successful reply (ret 0) whose data gives id and last_login_time as strings and register_time
// as a number. The success test expects all three as integers, so the client must accept both
// forms.
const std::string kLoginReply =
    R"({"ret":0,"data":{"id":"7","mobilephone":"13800000000","last_login_ip":"127.0.0.1",)"
    R"("last_login_time":"1700000000","register_time":1690000000}})";

// Fixture built on AccountWindowTest, which supplies Open, Click, Answer, the fake service and the
// widget helpers. Each test drives the real main window against the fake service.
class LoginDialogTest : public AccountWindowTest {
  protected:
    // Types into the login dialog, presses "loginBtn" and returns what "errorTips" shows then
    // (the dialog is closed afterwards if it is still open).
    std::wstring TryLogin(const std::wstring& phone, const std::wstring& password) {
        // The placeholder survives only when pressing loginBtn closes the dialog, that is, when
        // the login went through. A caller can therefore tell success apart from a shown error
        // message.
        std::wstring shown = L"<dialog closed>";
        // The handler is registered before the Click that opens the dialog, so it is there to run
        // on the dialog once it appears.
        Answer([&](QWidget* dialog) {
            Type(dialog, L"account", phone);
            Type(dialog, L"password", password);
            Press(dialog, L"loginBtn");
            // A successful login destroys the dialog's native window, so errorTips is read and the
            // dialog closed only while that window still exists.
            if (IsWindow(WindowFromWidget(dialog))) {
                shown = TextIn(dialog, L"errorTips");
                Press(dialog, L"closebtn");
            }
        });
        Click(L"login");
        // A failed wait is recorded as a non-fatal failure, and whatever was captured is still
        // returned.
        EXPECT_TRUE(WaitForAnswers());
        return shown;
    }
};

// Each row fails exactly one check, and the expected messages show the order of the checks. An
// empty phone is reported before an empty password. Ten and twelve digits are both rejected as an
// illegal phone. An 11-character phone with a letter gets the digits-only message. After that
// comes the empty password, and then a password over 32 characters.
TEST_F(LoginDialogTest, TheChecksStopAtTheFirstFailureAndSendNothing) {
    Open();
    // Thirty-two 'p' characters are the longest password the checks let through. Adding one more
    // gives 33, one past the limit.
    const std::wstring longest(32, L'p');
    const struct {
        const wchar_t* phone;
        std::wstring password;
        const wchar_t* message;
    } cases[] = {
        {L"", L"", L"手机号不能为空!"},
        {L"1380000000", L"secret", L"非法的手机号!"},
        {L"138000000001", L"secret", L"非法的手机号!"},
        {L"1380000000a", L"secret", L"手机号只能为数字!"},
        {L"13800000000", L"", L"密码不能为空!"},
        {L"13800000000", longest + L"p", L"密码不能超过32位!"},
    };
    for (const auto& c : cases) {
        // The phone is streamed so a failing row can be told apart from the others.
        EXPECT_EQ(TryLogin(c.phone, c.password), c.message)
            << QString::fromStdWString(c.phone).toStdString();
    }
    // No rejected entry reached the fake service.
    EXPECT_EQ(fake->Count("/v1/login"), 0u);

    // 32 characters pass the checks and go out.
    fake->Reply("/v1/login", R"({"ret":1})");
    // With ret 1 the 32-character password goes out and the rejection message comes back, so the
    // limit is inclusive. The count of 1 shows exactly one request was sent.
    EXPECT_EQ(TryLogin(L"13800000000", longest), L"账号或密码错误!");
    EXPECT_EQ(fake->Count("/v1/login"), 1u);
}

// Any reply other than an object with integer ret 0 and status 200 is a failure. A string "0",
// status 500, an empty body and a refused connection all give the wrong-account message. Only HTML
// or a JSON array give the unknown-error message.
TEST_F(LoginDialogTest, RejectedAndUnreadableRepliesShowTheirMessages) {
    Open();
    const struct {
        const char* reply;
        int status;
        const wchar_t* message;
    } cases[] = {
        {R"({"ret":1})", 200, L"账号或密码错误!"}, {R"({"ret":"0"})", 200, L"账号或密码错误!"},
        {"<html>busy</html>", 200, L"未知错误!"},  {"[0]", 200, L"未知错误!"},
        {R"({"ret":0})", 500, L"账号或密码错误!"}, {"", 200, L"账号或密码错误!"},
    };
    for (const auto& c : cases) {
        // The reply body and HTTP status are set for the next /v1/login call.
        fake->Reply("/v1/login", c.reply, c.status);
        EXPECT_EQ(TryLogin(L"13800000000", L"secret"), c.message) << c.reply;
    }
    // After every failure above, no user is logged in and no credential file was written.
    EXPECT_FALSE(UserInfo::Instance().LoggedIn());
    EXPECT_FALSE(fs::exists(CredentialStore::Path()));

    // A connection failure shows the same message as a rejection by the service.
    UseUnreachableService();
    EXPECT_EQ(TryLogin(L"13800000000", L"secret"), L"账号或密码错误!");
}

TEST_F(LoginDialogTest, ASuccessfulLoginFillsTheRecordStoresTheCredentialsAndSwitchesTheWindow) {
    Open();
    fake->Reply("/v1/login", kLoginReply);
    // A password with non-ASCII letters and a double quote exercises escaping, both in the request
    // body and in the stored file.
    ASSERT_TRUE(LogInThroughDialog(L"13800000000", L"pässwörd\"1"));

    const auto requests = fake->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/v1/login");
    // The body is compared byte for byte. Members come in the order mobilephone then password, in
    // compact form. The quote is escaped as \" and the non-ASCII letters stay as UTF-8.
    EXPECT_EQ(requests[0].body, R"({"mobilephone":"13800000000","password":"pässwörd\"1"})");

    const UserInfo& user = UserInfo::Instance();
    // The string "7" becomes 7 and the string "1700000000" becomes an integer. The numeric
    // register_time is taken as it is.
    EXPECT_EQ(user.id, 7);
    EXPECT_EQ(user.mobilephone, "13800000000");
    EXPECT_EQ(user.last_login_ip, "127.0.0.1");
    EXPECT_EQ(user.last_login_time, 1700000000);
    EXPECT_EQ(user.register_time, 1690000000);

    std::string text;
    // The stored text must parse as JSON and give back the account and password exactly as typed.
    ASSERT_TRUE(CredentialStore::Load(text));
    Json::Value stored;
    ASSERT_TRUE(Json::Reader().parse(text, stored));
    EXPECT_EQ(stored["account"].asString(), "13800000000");
    EXPECT_EQ(stored["password"].asString(), "pässwörd\"1");
}

// A ret 0 reply with no data still logs in. The phone comes from what was typed, and id keeps its
// default of 0.
TEST_F(LoginDialogTest, ASuccessWithoutTheUserRecordStillLogsTheAccountIn) {
    Open();
    fake->Reply("/v1/login", R"({"ret":0})");
    ASSERT_TRUE(LogInThroughDialog(L"13800000001", L"secret"));
    EXPECT_EQ(UserInfo::Instance().mobilephone, "13800000001");
    EXPECT_EQ(UserInfo::Instance().id, 0);
}

TEST_F(LoginDialogTest, LogoutRemovesTheCredentialsAndTheNextStartSendsNothing) {
    Open();
    fake->Reply("/v1/login", kLoginReply);
    ASSERT_TRUE(LogInThroughDialog(L"13800000000", L"secret"));
    ASSERT_TRUE(fs::exists(CredentialStore::Path()));

    // No Answer handler is used here. Instead the panel is found by polling the top-level widgets
    // for a visible one that holds a "logout" control.
    Click(L"username");
    QWidget* panel = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->isVisible() && ControlIn(WindowFromWidget(widget), L"logout")) {
                panel = widget;
            }
        }
        return panel != nullptr;
    }));
    EXPECT_EQ(TextIn(panel, L"account"), L"13800000000");
    // Just below the control it was opened from.
    RECT main{};
    GetWindowRect(hwnd, &main);
    const RECT username = Control(L"username")->GetPos();
    // The panel's top edge is expected at the main window's top plus the username control's bottom
    // plus 6. For example, a window top of 100 and a control bottom of 40 give 146.
    EXPECT_EQ(panel->frameGeometry().top(), main.top + username.bottom + 6);

    Press(panel, L"logout");
    EXPECT_TRUE(WaitUntil([&] { return ShowsLoggedOut(); }));
    EXPECT_FALSE(fs::exists(CredentialStore::Path()));
    EXPECT_FALSE(UserInfo::Instance().LoggedIn());

    // After reopening without stored credentials there is no automatic login. 300 ms of events
    // gives any request that might be sent time to arrive.
    CloseWindow();
    fake->Clear();
    Open();
    RunEventsFor(300);
    EXPECT_EQ(fake->Count("/v1/login"), 0u);
    EXPECT_TRUE(ShowsLoggedOut());
}

// Credentials saved before Open make start-up send one login with the stored values, and the
// window then shows that account.
TEST_F(LoginDialogTest, TheAutomaticLoginLogsTheStoredAccountInAtStart) {
    ASSERT_TRUE(CredentialStore::Save("13800000000", "secret"));
    fake->Reply("/v1/login", kLoginReply);
    Open();
    ASSERT_TRUE(WaitUntil([&] { return ShowsLoggedIn(L"13800000000"); }));
    EXPECT_EQ(UserInfo::Instance().id, 7);
    const auto requests = fake->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].body, R"({"mobilephone":"13800000000","password":"secret"})");
}

// A ret 1 rejection and an unreadable body both leave the window logged out and the credential
// file byte for byte as it was. The window is opened and closed once per reply over the same file.
TEST_F(LoginDialogTest, AFailedAutomaticLoginChangesNothing) {
    ASSERT_TRUE(CredentialStore::Save("13800000000", "secret"));
    const std::string before = [] {
        std::string text;
        CredentialStore::Load(text);
        return text;
    }();
    for (const char* reply : {R"({"ret":1})", "not json"}) {
        fake->Reply("/v1/login", reply);
        Open();
        // The test waits for the request to arrive, then runs 100 ms more so the reply is handled
        // before checking.
        ASSERT_TRUE(WaitUntil([&] { return fake->Count("/v1/login") > 0; }));
        RunEventsFor(100);
        EXPECT_TRUE(ShowsLoggedOut()) << reply;
        EXPECT_FALSE(UserInfo::Instance().LoggedIn());
        CloseWindow();
        fake->Clear();
    }
    std::string after;
    ASSERT_TRUE(CredentialStore::Load(after));
    EXPECT_EQ(after, before);
}

// The automatic login's failures leave a line in the log (standard error here) and nothing else.
TEST_F(LoginDialogTest, AutomaticLoginFailuresAreLoggedAndChangeNothing) {
    // Each case has a prepare step that sets up the stored file and the service. It also names the
    // text expected on standard error and the number of /v1/login requests expected.
    const struct {
        const char* what;
        std::function<void()> prepare;
        const char* line;
        std::size_t requests;
    } cases[] = {
        {"unreachable",
         [this] {
             // An ASSERT inside the lambda returns only from the lambda; the loop over the cases
             // goes on.
             ASSERT_TRUE(CredentialStore::Save("13800000000", "secret"));
             UseUnreachableService();
         },
         "账号或密码错误!", 0},
        {"rejected by status",
         [] {
             ASSERT_TRUE(CredentialStore::Save("13800000000", "secret"));
             // Status 503 with ret 0 counts as a failure and logs the same line as an unreachable
             // service.
             fake->Reply("/v1/login", R"({"ret":0})", 503);
         },
         "账号或密码错误!", 1},
        {"not deciphered", [] { std::ofstream(CredentialStore::Path()) << "bm90IG91cnM="; },
         "json parse err", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts by pointing back at the fake service, because the first case switches
        // to an unreachable one.
        UseService(fake->BaseUrl());
        c.prepare();
        std::string before;
        CredentialStore::Load(before);
        // Standard error is captured with gtest's internal helper. Every failure line is expected
        // to mention MainWnd.
        testing::internal::CaptureStderr();
        Open();
        RunEventsFor(600);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
        EXPECT_NE(log.find("MainWnd"), std::string::npos) << log;
        EXPECT_EQ(fake->Count("/v1/login"), c.requests);
        EXPECT_TRUE(ShowsLoggedOut());
        std::string after;
        CredentialStore::Load(after);
        EXPECT_EQ(after, before) << "the file is left as it was";
        CloseWindow();
        fake->Clear();
        // The file is removed so the next case starts only from its own prepare step.
        CredentialStore::Remove();
    }
}

// A stored entry with an empty password skips the automatic login entirely: no request is sent and
// no MainWnd line is logged.
TEST_F(LoginDialogTest, StoredCredentialsWithoutAPasswordSendNothingAndLogNothing) {
    ASSERT_TRUE(CredentialStore::Save("13800000000", ""));
    testing::internal::CaptureStderr();
    Open();
    RunEventsFor(400);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("MainWnd"), std::string::npos) << log;
    EXPECT_EQ(fake->Count("/v1/login"), 0u);
}

// What the user does during the automatic login wins: its reply, coming later, is dropped.
TEST_F(LoginDialogTest, AnInteractiveLoginDuringTheAutomaticOneWins) {
    ASSERT_TRUE(CredentialStore::Save("13800000000", "stored"));
    fake->Reply("/v1/login", kLoginReply);
    // HoldNext delays the reply to the next /v1/login. The automatic login therefore stays pending
    // while the user logs in through the dialog.
    fake->HoldNext("/v1/login");
    Open();
    ASSERT_TRUE(WaitUntil([&] { return fake->Count("/v1/login") == 1; }));

    // The interactive reply carries the typed phone and id "9".
    fake->Reply("/v1/login", R"({"ret":0,"data":{"mobilephone":"13900000000","id":"9"}})");
    ASSERT_TRUE(LogInThroughDialog(L"13900000000", L"typed"));
    // Now the automatic login's reply (the stored account) comes in.
    fake->Reply("/v1/login", kLoginReply);
    // kLoginReply is set again before Release, so the late reply, if it were applied, would switch
    // back to the stored account with id 7.
    fake->Release();
    RunEventsFor(400);
    EXPECT_TRUE(ShowsLoggedIn(L"13900000000"));
    EXPECT_EQ(UserInfo::Instance().mobilephone, "13900000000");
    EXPECT_EQ(UserInfo::Instance().id, 9);
}

TEST_F(LoginDialogTest, TheWindowClosingDuringTheAutomaticLoginIsHarmless) {
    // The window is closed while the automatic login's reply is still held. When the reply arrives
    // afterwards, it must not leave a logged-in record behind.
    ASSERT_TRUE(CredentialStore::Save("13800000000", "stored"));
    fake->Reply("/v1/login", kLoginReply);
    fake->HoldNext("/v1/login");
    Open();
    ASSERT_TRUE(WaitUntil([&] { return fake->Count("/v1/login") == 1; }));
    CloseWindow();
    fake->Release();
    RunEventsFor(400);  // the reply finds no window; the record is freed
    EXPECT_FALSE(UserInfo::Instance().LoggedIn());
}

TEST_F(LoginDialogTest, LoggingInAsAnotherUserReplacesTheStoredCredentials) {
    ASSERT_TRUE(CredentialStore::Save("13800000000", "first"));
    fake->Reply("/v1/login", R"({"ret":1})");  // the automatic login is turned away
    Open();
    ASSERT_TRUE(WaitUntil([&] { return fake->Count("/v1/login") == 1; }));
    // The automatic login was turned away, and a dialog login as a different user then overwrites
    // the file.
    fake->Reply("/v1/login", R"({"ret":0,"data":{"mobilephone":"13900000000"}})");
    ASSERT_TRUE(LogInThroughDialog(L"13900000000", L"second"));
    std::string text;
    ASSERT_TRUE(CredentialStore::Load(text));
    // Load returns readable text here, so the new values are checked by substring and the old
    // password by its absence.
    EXPECT_NE(text.find("13900000000"), std::string::npos);
    EXPECT_NE(text.find("second"), std::string::npos);
    EXPECT_EQ(text.find("first"), std::string::npos);
}

}  // namespace
