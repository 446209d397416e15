// Registration and password reset against the fake service: the countdown, the checks and the
// table of result codes.
#include "account/verify_code_dialog.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <QWidget>
#include <functional>

#include "account_window_test.h"
#include "platform/window_widget.h"

namespace {

// Fixture whose helpers open the registration or reset dialog from the main window, pass it to a
// test body, and close it afterwards if it is still open.
class VerifyCodeDialogTest : public AccountWindowTest {
  protected:
    // Opens the registration dialog from the main window and hands it to `act`; closes it
    // afterwards if it is still open.
    void WithRegisterDialog(const std::function<void(QWidget*)>& act) {
        // The handler is queued before the Click that opens the dialog.
        Answer([&](QWidget* dialog) {
            act(dialog);
            if (IsWindow(WindowFromWidget(dialog))) Press(dialog, L"closebtn");
        });
        Click(L"register");
        EXPECT_TRUE(WaitForAnswers());
    }

    // Opens the reset dialog through the login dialog's "forgotPwd".
    void WithForgotDialog(const std::function<void(QWidget*)>& act) {
        // Two handlers are queued in order. The first presses forgotPwd in the login dialog; the
        // second receives the reset dialog that this opens.
        Answer([](QWidget* login) { Press(login, L"forgotPwd"); });
        Answer([&](QWidget* dialog) {
            act(dialog);
            if (IsWindow(WindowFromWidget(dialog))) Press(dialog, L"closebtn");
        });
        Click(L"login");
        EXPECT_TRUE(WaitForAnswers());
    }

    // Control names are the prefix plus a fixed suffix, so one helper fills both the "register"
    // and the "forgot" dialog.
    static void Fill(QWidget* dialog, const std::wstring& prefix, const std::wstring& phone,
                     const std::wstring& password, const std::wstring& confirmation,
                     const std::wstring& code) {
        Type(dialog, prefix + L"MobilePhone", phone);
        Type(dialog, prefix + L"Pwd", password);
        Type(dialog, prefix + L"ConfirmPwd", confirmation);
        Type(dialog, prefix + L"VerifyCode", code);
    }

    static void Tick(QWidget* dialog) {
        // Sends WM_TIMER with the countdown's id straight to the dialog's window. Each call
        // advances the countdown by one step without waiting for real time.
        SendMessageW(WindowFromWidget(dialog), WM_TIMER, VerifyCodeDialog::kCountdownTimer, 0);
    }
};

// With an empty phone, the code button only shows a message. With a phone it shows 60 and sends
// one request. The 59 ticks that follow count down to 1, and one more tick shows the retry label.
// Presses at 60 and at 30 send nothing; a press after the countdown restarts it and sends a second
// request.
TEST_F(VerifyCodeDialogTest, TheCountdownRunsSixtySecondsAndIgnoresClicksMeanwhile) {
    Open();
    WithRegisterDialog([&](QWidget* dialog) {
        Press(dialog, L"registerVerifyCodeBtn");
        EXPECT_EQ(TextIn(dialog, L"registerErrorTips"), L"手机号不能为空!");
        EXPECT_EQ(TextIn(dialog, L"registerVerifyCodeBtn"), L"获取验证码") << "no countdown";
        EXPECT_EQ(fake->Count("/v1/smsnotify"), 0u);

        Type(dialog, L"registerMobilePhone", L"13800000000");
        Press(dialog, L"registerVerifyCodeBtn");
        EXPECT_EQ(TextIn(dialog, L"registerVerifyCodeBtn"), L"60 秒");
        Press(dialog, L"registerVerifyCodeBtn");  // ignored while counting
        for (int left = 59; left >= 1; --left) {
            Tick(dialog);
            ASSERT_EQ(TextIn(dialog, L"registerVerifyCodeBtn"), std::to_wstring(left) + L" 秒");
            if (left == 30) Press(dialog, L"registerVerifyCodeBtn");
        }
        Tick(dialog);
        EXPECT_EQ(TextIn(dialog, L"registerVerifyCodeBtn"), L"重新获取");
        // The count is taken on the full path including the phone. It stays at 1 despite the two
        // presses made during the countdown.
        EXPECT_EQ(fake->Count("/v1/smsnotify/register/13800000000"), 1u);

        Press(dialog, L"registerVerifyCodeBtn");
        EXPECT_EQ(TextIn(dialog, L"registerVerifyCodeBtn"), L"60 秒");
        EXPECT_EQ(fake->Count("/v1/smsnotify/register/13800000000"), 2u);
    });
}

TEST_F(VerifyCodeDialogTest, TheRealTimerTicksOncePerSecond) {
    Open();
    WithRegisterDialog([&](QWidget* dialog) {
        Type(dialog, L"registerMobilePhone", L"13800000000");
        Press(dialog, L"registerVerifyCodeBtn");
        // 2500 ms leaves room for the first real tick, which is expected after about one second.
        EXPECT_TRUE(
            WaitUntil([&] { return TextIn(dialog, L"registerVerifyCodeBtn") == L"59 秒"; }, 2500));
    });
}

TEST_F(VerifyCodeDialogTest, AFailedCodeRequestIsPromptedAndTheCountdownGoesOn) {
    Open();
    // The code request fails with status 500. The dialog shows a prompt, but the countdown still
    // starts.
    fake->Reply("/v1/smsnotify/forgot", R"({"ret":1})", 500);
    WithForgotDialog([&](QWidget* dialog) {
        // The code request sends what was typed without checking its format. This value tests path
        // encoding.
        Type(dialog, L"forgotMobilePhone", L"1380000/../x");
        // The message box is answered by pressing msgConfirm, and its text is recorded in
        // dialogTexts.
        AnswerSkinDialog(L"msgConfirm");
        Press(dialog, L"forgotVerifyCodeBtn");
        EXPECT_EQ(dialogTexts.back(), QString("验证码发送失败!"));
        EXPECT_EQ(TextIn(dialog, L"forgotVerifyCodeBtn"), L"60 秒");
    });
    // What was typed stays inside one path segment.
    const auto requests = fake->Requests();
    ASSERT_EQ(requests.size(), 1u);
    // Slashes are encoded as %2F and the dots are left as they are, so the value stays a single
    // path segment.
    EXPECT_EQ(requests[0].path, "/v1/smsnotify/forgot/1380000%2F..%2Fx");
}

// The rows show the order of the checks: phone, password, confirmation, code, then whether
// password and confirmation match. "Secret" against "secret" shows the match is case-sensitive,
// and the phone "1" shows that submitting checks only whether the phone is empty.
TEST_F(VerifyCodeDialogTest, TheSubmitChecksComeInOrder) {
    Open();
    const struct {
        const wchar_t* phone;
        const wchar_t* password;
        const wchar_t* confirmation;
        const wchar_t* code;
        const wchar_t* message;
    } cases[] = {
        {L"", L"", L"", L"", L"手机号不能为空!"},
        {L"1", L"", L"x", L"1", L"密码不能为空!"},
        {L"1", L"a", L"", L"1", L"确认密码不能为空!"},
        {L"1", L"a", L"a", L"", L"验证码不能为空!"},
        {L"1", L"Secret", L"secret", L"1", L"确认密码不一致!"},
    };
    for (const wchar_t* prefix : {L"register", L"forgot"}) {
        const std::wstring p = prefix;
        // The same rows are run in both dialogs, with control names built from the prefix.
        auto check = [&](QWidget* dialog) {
            for (const auto& c : cases) {
                Fill(dialog, p, c.phone, c.password, c.confirmation, c.code);
                Press(dialog, p + L"Btn");
                EXPECT_EQ(TextIn(dialog, p + L"ErrorTips"), c.message);
            }
        };
        if (p == L"register") {
            WithRegisterDialog(check);
        } else {
            WithForgotDialog(check);
        }
    }
    // No row reaches the service in either dialog.
    EXPECT_EQ(fake->Requests().size(), 0u);
}

// Each result code: the prompt, and whether the dialog comes back with what was typed.
TEST_F(VerifyCodeDialogTest, ResultCodesOfRegistrationAndReset) {
    // An integer result code selects the prompt. Registration shows nothing and stays closed for
    // 400002, 7 and a string code. Reset shows its failure prompt and comes back for every
    // readable object. A body that is not a JSON object gives the network-error prompt in both
    // dialogs and no reopening.
    Open();
    const struct {
        const char* reply;
        const char* registerPrompt;  // "" for none
        bool registerAgain;
        const char* forgotPrompt;
        bool forgotAgain;
    } cases[] = {
        {R"({"ret":400001})", "该用户已注册过!", true, "密码重置失败!", true},
        {R"({"ret":400002})", "", false, "用户不存在!", true},
        {R"({"ret":600001})", "验证码错误!", true, "验证码错误!", true},
        {R"({"ret":600002})", "验证码无效!", true, "验证码无效!", true},
        {R"({"ret":600003})", "验证码无效!", true, "验证码无效!", true},
        {R"({"ret":7})", "", false, "密码重置失败!", true},
        {R"({"ret":"600001"})", "", false, "密码重置失败!", true},
        {"no json", "网络错误!", false, "网络错误!", false},
        {"[600001]", "网络错误!", false, "网络错误!", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        // Each wchar_t literal in the list is converted into a fresh std::wstring.
        for (const std::wstring prefix : {L"register", L"forgot"}) {
            const bool isRegister = prefix == L"register";
            const std::string prompt = isRegister ? c.registerPrompt : c.forgotPrompt;
            const bool again = isRegister ? c.registerAgain : c.forgotAgain;
            fake->Reply(isRegister ? "/v1/register" : "/v1/forgot", c.reply);
            bool cameBack = false;
            std::wstring keptPhone;
            auto act = [&](QWidget* dialog) {
                Fill(dialog, prefix, L"13800000000", L"pw", L"pw", L"123456");
                // The message box answer is queued only when the row expects a prompt.
                if (!prompt.empty()) AnswerSkinDialog(L"msgConfirm");
                const std::size_t promptsBefore = dialogTexts.size();
                Press(dialog, prefix + L"Btn");
                // A press adds exactly one prompt, or none when no prompt is expected.
                EXPECT_EQ(dialogTexts.size(), promptsBefore + (prompt.empty() ? 0 : 1));
                if (!prompt.empty() && dialogTexts.size() > promptsBefore) {
                    EXPECT_EQ(dialogTexts.back().toStdString(), prompt);
                }
                // A dialog that still exists and is visible after the press counts as having come
                // back. In that case it must still hold the typed phone.
                cameBack = IsWindow(WindowFromWidget(dialog)) && dialog->isVisible();
                if (cameBack) keptPhone = TextIn(dialog, prefix + L"MobilePhone");
            };
            if (isRegister) {
                WithRegisterDialog(act);
            } else {
                WithForgotDialog(act);
            }
            EXPECT_EQ(cameBack, again) << (isRegister ? "register" : "forgot");
            if (again) {
                EXPECT_EQ(keptPhone, L"13800000000");
            }
        }
    }
}

// A registration sends one request whose body keeps the non-ASCII password. The success prompt
// closes the dialog, and the main window stays logged out.
TEST_F(VerifyCodeDialogTest, ARegistrationSendsStyledJsonAndSucceeds) {
    Open();
    WithRegisterDialog([&](QWidget* dialog) {
        Fill(dialog, L"register", L"13800000000", L"密码pw", L"密码pw", L"123456");
        AnswerSkinDialog(L"msgConfirm");
        Press(dialog, L"registerBtn");
        EXPECT_EQ(dialogTexts.back(), QString("用户注册成功!"));
        EXPECT_FALSE(IsWindow(WindowFromWidget(dialog)) && dialog->isVisible());
    });
    const auto requests = fake->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/v1/register");
    Json::Value body;
    ASSERT_TRUE(Json::Reader().parse(requests[0].body, body));
    EXPECT_EQ(body["mobilephone"].asString(), "13800000000");
    EXPECT_EQ(body["password"].asString(), "密码pw");
    EXPECT_EQ(body["code"].asString(), "123456");
    EXPECT_NE(requests[0].body.find('\n'), std::string::npos) << "styled, one member per line";
    EXPECT_TRUE(ShowsLoggedOut()) << "registering does not log in";
}

// After a successful reset, the success prompt is followed by the login dialog. The login dialog's
// handler is queued inside the reset dialog's handler, so it receives that dialog.
TEST_F(VerifyCodeDialogTest, AResetOpensTheLoginDialog) {
    Open();
    bool loginOpened = false;
    WithForgotDialog([&](QWidget* dialog) {
        Fill(dialog, L"forgot", L"13800000000", L"new", L"new", L"123456");
        AnswerSkinDialog(L"msgConfirm");
        Answer([&](QWidget* login) {
            loginOpened = In(login, L"loginBtn") != nullptr;
            Press(login, L"closebtn");
        });
        Press(dialog, L"forgotBtn");
    });
    // The success prompt is second to last, because one more entry is recorded in dialogTexts
    // after it.
    EXPECT_EQ(dialogTexts.at(dialogTexts.size() - 2), QString("密码重置成功!"));
    EXPECT_TRUE(loginOpened);
    EXPECT_EQ(fake->Count("/v1/forgot"), 1u);
}

// With no reachable service, the code request prompts that sending failed, and the submit prompts
// a network error, in that order.
TEST_F(VerifyCodeDialogTest, AnUnreachableServiceIsANetworkError) {
    Open();
    UseUnreachableService();
    WithRegisterDialog([&](QWidget* dialog) {
        Fill(dialog, L"register", L"13800000000", L"pw", L"pw", L"1");
        AnswerSkinDialog(L"msgConfirm");  // 验证码发送失败!
        Press(dialog, L"registerVerifyCodeBtn");
        AnswerSkinDialog(L"msgConfirm");  // 网络错误!
        Press(dialog, L"registerBtn");
    });
    ASSERT_GE(dialogTexts.size(), 2u);
    EXPECT_EQ(dialogTexts[dialogTexts.size() - 2], QString("验证码发送失败!"));
    EXPECT_EQ(dialogTexts.back(), QString("网络错误!"));
}

}  // namespace
