// ForgotDialog: sets a new password for an existing account with an SMS code; after success the
// login dialog opens over it. See VerifyCodeDialog.
#pragma once

#include "account/verify_code_dialog.h"

class ForgotDialog : public VerifyCodeDialog {
  public:
    // `owner` is the main window, handed on to the login dialog that follows a reset.
    explicit ForgotDialog(CWindowWnd* owner);

    LPCTSTR GetWindowClassName() const override;
    CDuiString GetSkinFile() override;

  protected:
    Outcome OnSubmitted(std::optional<std::int32_t> ret) override;
};
