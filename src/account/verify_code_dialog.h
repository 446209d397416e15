// What RegisterDialog and ForgotDialog share: a phone number proved by an SMS verification code.
// The user asks for the code, which starts a 60-second countdown on the request button (timer
// 1000), then types phone number, password twice and code and submits.
//
// Both requests run on a worker while the dialog waits without taking input; the countdown keeps
// ticking meanwhile. UI thread only; the dialog deletes itself when its window is gone.
#pragma once

#include <cstdint>
#include <optional>

#include "ui/ui.h"

class VerifyCodeDialog : public WindowImplBase {
  public:
    static constexpr UINT_PTR kCountdownTimer = 1000;
    static constexpr UINT kCountdownPeriodMs = 1000;
    static constexpr std::int32_t kCountdownSeconds = 60;

    void OnFinalMessage(HWND hwnd) override;
    void InitWindow() override;
    LRESULT OnClose(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled) override;
    LRESULT HandleCustomMessage(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled) override;
    void Notify(TNotifyUI& msg) override;

    // The names of the seven controls, the code request's path and the submission's path.
    struct Names {
        LPCTSTR layout;
        LPCTSTR phone;
        LPCTSTR codeButton;
        LPCTSTR password;
        LPCTSTR confirmation;
        LPCTSTR code;
        LPCTSTR errorTips;
        LPCTSTR submit;
        const char* codePath;    // "/v1/smsnotify/register"
        const char* submitPath;  // "/v1/register"
    };

  protected:
    // What follows a submission the service answered with a JSON reply.
    enum class Outcome { kClose, kShowAgain };

    VerifyCodeDialog(CWindowWnd* owner, const Names& names);
    // `ret` has no value when the reply's "ret" is no 32-bit integer.
    virtual Outcome OnSubmitted(std::optional<std::int32_t> ret) = 0;

    void Prompt(LPCTSTR text);
    CWindowWnd* Owner() const { return owner_; }

  private:
    void RequestCode();
    void Submit();
    void Tick();
    void ShowError(LPCTSTR text);
    void SetCodeButtonSeconds(std::int32_t seconds);

    bool countdownRunning_ = false;
    std::int32_t secondsLeft_ = kCountdownSeconds;
    CWindowWnd* owner_;
    const Names& names_;
    CControlUI* phone_ = nullptr;
    CControlUI* codeButton_ = nullptr;
    CControlUI* password_ = nullptr;
    CControlUI* confirmation_ = nullptr;
    CControlUI* code_ = nullptr;
    CControlUI* errorTips_ = nullptr;
    CControlUI* submit_ = nullptr;
    bool busy_ = false;
};
