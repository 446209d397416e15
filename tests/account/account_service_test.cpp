// End to end: the account dialogs through the main window against the real palomarix-service,
// as a user would use them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <filesystem>
#include <functional>

#include "account/credential_store.h"
#include "account/user_info.h"
#include "account_window_test.h"
#include "common/settings_store.h"
#include "common/text_convert.h"
#include "platform/window_widget.h"
#include "test_service.h"

namespace fs = std::filesystem;

namespace {

// Runs the account dialogs against the real service started by TestService instead of the fake
// one. Because a single service serves the whole suite, each test uses its own phone number:
// 13800000001 to 13800000005, and 13800000009, which no test registers.
class AccountServiceTest : public AccountWindowTest {
  protected:
    static void SetUpTestSuite() {
        AccountWindowTest::SetUpTestSuite();
        // The service starts after the base suite's setup and is reset before the base teardown,
        // so its lifetime falls inside the base fixture's.
        service = TestService::Start();
    }
    static void TearDownTestSuite() {
        service.reset();
        AccountWindowTest::TearDownTestSuite();
    }
    void SetUp() override {
        AccountWindowTest::SetUp();
        // If the service failed to start, `service` is null, and this assertion fails each test
        // before `service->BaseUrl()` would dereference it.
        ASSERT_NE(service, nullptr) << "the service did not start";
        UseService(service->BaseUrl());
        ASSERT_TRUE(WriteSetting(kServiceCaFileKey, AnsiToWide(service->CaFile())));
    }

    // In the open registration or reset dialog: asks for a code, reads it from the outbox, fills
    // the form with it and submits; returns the prompt that followed.
    QString SubmitWithCode(QWidget* dialog, const std::wstring& prefix, const std::string& phone,
                           const std::wstring& password, const std::string& purpose,
                           std::function<void(QWidget*)> next = {}) {
        Type(dialog, prefix + L"MobilePhone", AnsiToWide(phone));
        Press(dialog, prefix + L"VerifyCodeBtn");
        // LastCode reads the code the service recorded for this phone and purpose. The EXPECT only
        // records a failure, so the form is still filled and submitted with whatever came back.
        const std::string code = service->LastCode(phone, purpose);
        EXPECT_EQ(code.size(), 6u) << "no code in the outbox for " << phone;
        Type(dialog, prefix + L"Pwd", password);
        Type(dialog, prefix + L"ConfirmPwd", password);
        Type(dialog, prefix + L"VerifyCode", AnsiToWide(code));
        // The prompt and the optional next dialog are answered by callbacks queued before the
        // submit press, so those answers are already waiting when the press opens them.
        AnswerSkinDialog(L"msgConfirm");
        // The dialog that follows the prompt (the login dialog after a reset).
        if (next) Answer(std::move(next));
        // The count is taken before the press, so the first prompt this submit adds can be picked
        // out. For example, with 2 texts kept before, dialogTexts[2] is returned; if no text was
        // added, an empty QString is returned.
        const std::size_t before = dialogTexts.size();
        Press(dialog, prefix + L"Btn");
        return dialogTexts.size() > before ? dialogTexts[before] : QString();
    }

    // Registers through the main window's register link and requires the success prompt. Its
    // ASSERTs return from this helper only, so the calling test continues after a failure here.
    void Register(const std::string& phone, const std::wstring& password) {
        QString prompt;
        // The answer is queued before Click opens the dialog, and WaitForAnswers waits for it to
        // run.
        Answer([&](QWidget* dialog) {
            prompt = SubmitWithCode(dialog, L"register", phone, password, "register");
        });
        Click(L"register");
        ASSERT_TRUE(WaitForAnswers());
        ASSERT_EQ(prompt, QString("用户注册成功!"));
    }

    // One service is shared by every test of the suite, from SetUpTestSuite to TearDownTestSuite,
    // so registrations persist between tests.
    static inline std::unique_ptr<TestService> service;
};

// A login through the dialog fills UserInfo from the service's reply and writes the credential
// file. The next Open uses that file to log in without any dialog.
TEST_F(AccountServiceTest, RegisterLogInAndComeBackLoggedIn) {
    Open();
    Register("13800000001", L"第一个密码");
    EXPECT_TRUE(ShowsLoggedOut()) << "registering does not log in";

    ASSERT_TRUE(LogInThroughDialog(L"13800000001", L"第一个密码"));
    EXPECT_EQ(UserInfo::Instance().mobilephone, "13800000001");
    EXPECT_GT(UserInfo::Instance().id, 0);
    EXPECT_EQ(UserInfo::Instance().last_login_ip, "127.0.0.1");
    EXPECT_GT(UserInfo::Instance().register_time, 0);
    ASSERT_TRUE(fs::exists(CredentialStore::Path()));

    // The next start logs in again by itself.
    CloseWindow();
    // UserInfo outlives the window, so it is reset here. That way the reopened window can only
    // show the account by logging in again from the stored credential, which goes to the service
    // and so gets up to 8000 ms.
    UserInfo::Instance() = UserInfo();
    Open();
    EXPECT_TRUE(WaitUntil([&] { return ShowsLoggedIn(L"13800000001"); }, 8000));
    EXPECT_EQ(UserInfo::Instance().mobilephone, "13800000001");
}

// Covers a refused login, a second registration of a taken number, and a wrong code, each read
// from the text or prompt it produces.
TEST_F(AccountServiceTest, WrongPasswordsAndTakenNumbersAreRefused) {
    Open();
    Register("13800000002", L"right");
    std::wstring shown;
    Answer([&](QWidget* dialog) {
        Type(dialog, L"account", L"13800000002");
        Type(dialog, L"password", L"wrong");
        Press(dialog, L"loginBtn");
        shown = TextIn(dialog, L"errorTips");
        Press(dialog, L"closebtn");
    });
    Click(L"login");
    ASSERT_TRUE(WaitForAnswers());
    EXPECT_EQ(shown, L"账号或密码错误!");

    // The same number again, a minute later (one code a minute per phone).
    service->AdvanceClock(61);
    QString prompt;
    bool cameBack = false;
    Answer([&](QWidget* dialog) {
        prompt = SubmitWithCode(dialog, L"register", "13800000002", L"other", "register");
        // The dialog must still be visible after the taken-number prompt, because the wrong code
        // below is typed into this same dialog.
        cameBack = dialog->isVisible();
        // A wrong code, once the dialog is back with its fields.
        Type(dialog, L"registerVerifyCode", L"000000");
        AnswerSkinDialog(L"msgConfirm");
        Press(dialog, L"registerBtn");
        // A code error may have closed the dialog, so it is closed here only when its window still
        // exists.
        if (IsWindow(WindowFromWidget(dialog))) Press(dialog, L"closebtn");
    });
    Click(L"register");
    ASSERT_TRUE(WaitForAnswers());
    EXPECT_EQ(prompt, QString("该用户已注册过!"));
    EXPECT_TRUE(cameBack);
    // Either of two prompts is accepted for the wrong code. The failure message prints the last
    // text shown.
    EXPECT_TRUE(dialogTexts.back() == QString("验证码错误!") ||
                dialogTexts.back() == QString("验证码无效!"))
        << dialogTexts.back().toStdString();
}

// Chains answers: the login dialog opens the reset link, the reset dialog submits a new password,
// and the login dialog that follows logs in with it. Three dialogs and several service round trips
// are why the wait is 15000 ms.
TEST_F(AccountServiceTest, ResetThePasswordAndLogInWithTheNewOne) {
    Open();
    Register("13800000003", L"old");
    service->AdvanceClock(61);

    QString prompt;
    bool loggedIn = false;
    Answer([&](QWidget* login) { Press(login, L"forgotPwd"); });
    Answer([&](QWidget* dialog) {
        prompt =
            SubmitWithCode(dialog, L"forgot", "13800000003", L"new", "forgot", [&](QWidget* login) {
                Type(login, L"account", L"13800000003");
                Type(login, L"password", L"new");
                Press(login, L"loginBtn");
                // Closed after ShowLoggedIn, by a posted close.
                loggedIn = ShowsLoggedIn(L"13800000003");
                if (!loggedIn) Press(login, L"closebtn");
            });
    });
    Click(L"login");
    ASSERT_TRUE(WaitForAnswers(15000));
    EXPECT_EQ(prompt, QString("密码重置成功!"));
    EXPECT_TRUE(loggedIn);
    EXPECT_TRUE(ShowsLoggedIn(L"13800000003"));
}

// 13800000009 is never registered by any test, so the reset request must come back with the
// unknown-user prompt.
TEST_F(AccountServiceTest, AResetForAnUnknownNumberSaysSo) {
    Open();
    QString prompt;
    Answer([&](QWidget* login) { Press(login, L"forgotPwd"); });
    Answer([&](QWidget* dialog) {
        prompt = SubmitWithCode(dialog, L"forgot", "13800000009", L"new", "forgot");
        if (IsWindow(WindowFromWidget(dialog))) Press(dialog, L"closebtn");
    });
    Click(L"login");
    ASSERT_TRUE(WaitForAnswers());
    EXPECT_EQ(prompt, QString("用户不存在!"));
}

// While logged out, the refusal appears in the feedback dialog's own error text, not as a prompt.
// After logging in, the submit's result is read from the last prompt text.
TEST_F(AccountServiceTest, FeedbackNeedsALoginAndThenGoesThrough) {
    Open();
    std::wstring refused;
    Answer([&](QWidget* dialog) {
        Type(dialog, L"feedbackContent", L"很好用");
        Type(dialog, L"feedbackContact", L"13800000004");
        Press(dialog, L"feedbackBtn");
        refused = TextIn(dialog, L"feedbackErrorTips");
        Press(dialog, L"closebtn");
    });
    Click(L"feedback");
    ASSERT_TRUE(WaitForAnswers());
    EXPECT_EQ(refused, L"请先登录后进行反馈!");

    Register("13800000004", L"pw");
    ASSERT_TRUE(LogInThroughDialog(L"13800000004", L"pw"));
    Answer([&](QWidget* dialog) {
        Type(dialog, L"feedbackContent", L"转换很快，谢谢！");
        Type(dialog, L"feedbackContact", L"13800000004");
        AnswerSkinDialog(L"msgConfirm");
        Press(dialog, L"feedbackBtn");
    });
    Click(L"feedback");
    ASSERT_TRUE(WaitForAnswers());
    EXPECT_EQ(dialogTexts.back(), QString("反馈信息已提交!"));
}

// The logout control lives in a separate panel opened by clicking the username. That panel is
// found by scanning visible top-level widgets for one containing a control named "logout".
TEST_F(AccountServiceTest, LogoutEndsTheAutomaticLogin) {
    Open();
    Register("13800000005", L"pw");
    ASSERT_TRUE(LogInThroughDialog(L"13800000005", L"pw"));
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
    Press(panel, L"logout");
    ASSERT_TRUE(WaitUntil([&] { return ShowsLoggedOut(); }));
    // Logout removes the credential file, so reopening the window must stay logged out.
    // RunEventsFor(500) first gives any automatic login time to happen before the check.
    EXPECT_FALSE(fs::exists(CredentialStore::Path()));

    CloseWindow();
    Open();
    RunEventsFor(500);
    EXPECT_TRUE(ShowsLoggedOut());
    EXPECT_FALSE(UserInfo::Instance().LoggedIn());
}

}  // namespace
