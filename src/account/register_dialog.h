// RegisterDialog: creates a new account with a phone number, a password and an SMS code. A
// successful registration does not log the user in. See VerifyCodeDialog.
#pragma once

#include "account/verify_code_dialog.h"

class RegisterDialog : public VerifyCodeDialog {
  public:
    // `owner` is the main window.
    explicit RegisterDialog(CWindowWnd* owner);

    LPCTSTR GetWindowClassName() const override;
    CDuiString GetSkinFile() override;

  protected:
    Outcome OnSubmitted(std::optional<std::int32_t> ret) override;
};
