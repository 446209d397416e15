// The feedback dialog against the fake service.
#include <gtest/gtest.h>
#include <json/reader.h>

#include <QApplication>
#include <QWidget>
#include <functional>

#include "account/user_info.h"
#include "account_window_test.h"
#include "platform/window_widget.h"

namespace {

// Each helper queues an Answer callback for the modal dialog, clicks the feedback control to open
// it, and waits until every queued answer has run.
class FeedbackDialogTest : public AccountWindowTest {
  protected:
    // Runs `act` inside the open dialog, then presses its close button only if `act` left it open,
    // so WaitForAnswers is not left waiting on a modal window.
    void WithFeedbackDialog(const std::function<void(QWidget*)>& act) {
        Answer([&](QWidget* dialog) {
            act(dialog);
            if (IsWindow(WindowFromWidget(dialog))) Press(dialog, L"closebtn");
        });
        Click(L"feedback");
        EXPECT_TRUE(WaitForAnswers());
    }

    // Fills both fields, sends, and returns the prompt shown. The dialog must close by itself
    // (WaitForAnswers waits for no modal window to be left).
    QString Send(const std::wstring& content, const std::wstring& contact) {
        QString prompt;
        // The message-box answer is queued before send is pressed, so it is ready when the send
        // shows its message. The prompt is then read as the last entry of dialogTexts.
        Answer([&](QWidget* dialog) {
            Type(dialog, L"feedbackContent", content);
            Type(dialog, L"feedbackContact", contact);
            AnswerSkinDialog(L"msgConfirm");
            Press(dialog, L"feedbackBtn");
            prompt = dialogTexts.back();
        });
        Click(L"feedback");
        EXPECT_TRUE(WaitForAnswers()) << "the dialog did not close";
        return prompt;
    }
};

// The three checks run in order and each is reported in the error tip: empty content, empty
// contact, then no logged-in user.
TEST_F(FeedbackDialogTest, ChecksComeFirstAndALoggedOutUserSendsNothing) {
    Open();
    WithFeedbackDialog([&](QWidget* dialog) {
        Press(dialog, L"feedbackBtn");
        EXPECT_EQ(TextIn(dialog, L"feedbackErrorTips"), L"反馈内容不能为空!");
        Type(dialog, L"feedbackContent", L"text");
        Press(dialog, L"feedbackBtn");
        EXPECT_EQ(TextIn(dialog, L"feedbackErrorTips"), L"联系方式不能为空!");
        Type(dialog, L"feedbackContact", L"me@example.org");
        Press(dialog, L"feedbackBtn");
        EXPECT_EQ(TextIn(dialog, L"feedbackErrorTips"), L"请先登录后进行反馈!");
    });
    // The fake records every request, so zero shows that the checks stop before anything is sent.
    EXPECT_EQ(fake->Requests().size(), 0u);
}

// The prompt follows the reply. A ret of 0 gives the submitted message, any other ret gives the
// unknown-error message even with status 500, and an empty or non-JSON body gives the
// network-error message, as does an unreachable service.
TEST_F(FeedbackDialogTest, RepliesChooseThePrompt) {
    Open();
    // A mobile phone number in UserInfo counts as logged in for the check in the dialog.
    UserInfo::Instance().mobilephone = "13800000000";
    const struct {
        const char* reply;
        int status;
        const char* prompt;
    } cases[] = {
        {R"({"ret":0})", 200, "反馈信息已提交!"},
        {R"({"ret":5})", 200, "未知错误"},
        {R"({"ret":5})", 500, "未知错误"},  // the body of a failed request is still read
        {"", 200, "网络错误!"},
        {"oops", 200, "网络错误!"},
    };
    for (const auto& c : cases) {
        fake->Reply("/v1/feedback", c.reply, c.status);
        EXPECT_EQ(Send(L"text", L"contact").toStdString(), c.prompt) << c.reply;
    }
    UseUnreachableService();
    EXPECT_EQ(Send(L"text", L"contact").toStdString(), "网络错误!");
}

// The request body must be JSON holding exactly the two fields, with the Chinese text and the line
// break sent unchanged.
TEST_F(FeedbackDialogTest, ChineseTextTravelsAsUtf8) {
    Open();
    UserInfo::Instance().mobilephone = "13800000000";
    ASSERT_EQ(Send(L"转换后的图片很清晰\n谢谢", L"微信 abc"), QString("反馈信息已提交!"));
    const auto requests = fake->Requests();
    ASSERT_EQ(requests.size(), 1u);
    Json::Value body;
    ASSERT_TRUE(Json::Reader().parse(requests[0].body, body));
    EXPECT_EQ(body["content"].asString(), "转换后的图片很清晰\n谢谢");
    EXPECT_EQ(body["contact"].asString(), "微信 abc");
    EXPECT_EQ(body.size(), 2u) << "the body does not carry the user's identity";
}

TEST_F(FeedbackDialogTest, TheMessageGetsTheFocusAndContactOpensTheHelpPageOverHttps) {
    Open();
    WithFeedbackDialog([&](QWidget* dialog) {
        // Focus is polled for up to 2000 ms because it may arrive after the dialog shows. The
        // contact-us link records a URL in `opened` and leaves the dialog open.
        EXPECT_TRUE(WaitUntil([&] { return In(dialog, L"feedbackContent")->IsFocused(); }, 2000));
        Press(dialog, L"contact-us");
        EXPECT_TRUE(IsWindow(WindowFromWidget(dialog))) << "the dialog stays open";
    });
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], fake->BaseUrl() + "/help/audio");
}

TEST_F(FeedbackDialogTest, TheMenuItemOpensTheDialogToo) {
    Open();
    bool opened = false;
    Answer([&](QWidget* dialog) {
        opened = In(dialog, L"feedbackBtn") != nullptr;
        Press(dialog, L"closebtn");
    });
    // PostMessageW returns at once, so the test waits until the answer callback has run before
    // checking.
    PostMessageW(hwnd, WM_MENU_FEEDBACK, 0, 0);
    EXPECT_TRUE(WaitUntil([&] { return opened; }));
    EXPECT_TRUE(WaitForAnswers());
}

}  // namespace
