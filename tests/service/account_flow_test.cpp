// Registration, login, password reset and verification codes, through HTTPS against the real
// service.
#include <gtest/gtest.h>

#include "service_client.h"
#include "service_test.h"
#include "test_service.h"

namespace {

constexpr char kPhone[] = "13800138000";

// Builds the body that register, forgot and login share. An empty code leaves out the "code"
// member entirely, which is how Login sends its request, so this helper can never send a code of
// "".
Json::Value Credentials(const std::string& phone, const std::string& password,
                        const std::string& code = "") {
    Json::Value body = JsonObject({{"mobilephone", phone}, {"password", password}});
    if (!code.empty()) body["code"] = code;
    return body;
}

class AccountFlowTest : public ServiceTest {
  protected:
    // Fails softly when the code is not six characters, so the test goes on with whatever came
    // back. That includes the "" that ServiceClient::RequestCode returns when the service refuses
    // to send, and the service log is printed to show why.
    std::string RequestCode(const std::string& phone, const std::string& purpose) {
        const std::string code = client_->RequestCode(*service_, phone, purpose);
        EXPECT_EQ(code.size(), 6u) << service_->Log();
        return code;
    }
    // Register, Reset and Login return only "ret". It is -1 when the reply is not a JSON object,
    // so a transport failure never matches an expected code.
    int Register(const std::string& phone, const std::string& password, const std::string& code) {
        return client_->PostJson("/v1/register", Credentials(phone, password, code)).Ret();
    }
    int Reset(const std::string& phone, const std::string& password, const std::string& code) {
        return client_->PostJson("/v1/forgot", Credentials(phone, password, code)).Ret();
    }
    int Login(const std::string& phone, const std::string& password) {
        return client_->PostJson("/v1/login", Credentials(phone, password)).Ret();
    }
    // A code guaranteed to differ from `code`.
    static std::string Other(const std::string& code) {
        std::string other = code;
        // Changes only the first character, so the length stays the same and the result always
        // differs: '4' becomes '5', and '9' wraps to '0'. It expects a non-empty code.
        other[0] = code[0] == '9' ? '0' : static_cast<char>(code[0] + 1);
        return other;
    }
};

TEST_F(AccountFlowTest, RegisteredUserLogsInWithTheRecordAndTheWrongPasswordFails) {
    const std::string code = RequestCode(kPhone, "register");
    // The styled form the dialogs send: members sorted, one per line, indented.
    const ServiceReply registered =
        client_->Post("/v1/register", "{\n   \"code\" : \"" + code +
                                          "\",\n   \"mobilephone\" : \"13800138000\",\n   "
                                          "\"password\" : \"p\xC3\xA4ss word\"\n}\n");
    // Status and ret are checked apart, because Ret gives -1 for any body that is not a JSON
    // object and would hide an HTTP error.
    EXPECT_EQ(registered.status, 200);
    EXPECT_EQ(registered.Ret(), 0) << registered.body;

    const ServiceReply login =
        client_->Post("/v1/login?timestamp=1234567",
                      "{\"mobilephone\":\"13800138000\",\"password\":\"p\xC3\xA4ss word\"}");
    ASSERT_EQ(login.Ret(), 0) << login.body;
    const Json::Value& data = login.json["data"];
    EXPECT_GT(data["id"].asInt64(), 0);
    EXPECT_EQ(data["mobilephone"].asString(), kPhone);
    EXPECT_EQ(data["last_login_ip"].asString(), "127.0.0.1");
    EXPECT_GT(data["last_login_time"].asInt64(), 1600000000);
    EXPECT_GT(data["register_time"].asInt64(), 1600000000);
    // Registration comes before this first login on the same service clock, so its time cannot be
    // later.
    EXPECT_LE(data["register_time"].asInt64(), data["last_login_time"].asInt64());

    // The wrong password differs from the right one by a single character. An unknown phone gets
    // the same 200001 as a wrong password, so the reply does not tell whether a number is
    // registered.
    EXPECT_EQ(Login(kPhone, "pass word"), 200001);
    EXPECT_EQ(Login("13900139000", "whatever"), 200001);
    // Nothing secret reaches the log.
    EXPECT_EQ(service_->Log().find(code), std::string::npos);
    EXPECT_EQ(service_->Log().find("ss word"), std::string::npos);
}

TEST_F(AccountFlowTest, ALoginRecordsItsTimeAndAddressForTheNextOne) {
    ASSERT_EQ(client_->RegisterAccount(*service_, kPhone, "secret"), 0);
    service_->AdvanceClock(3600);
    const ServiceReply first = client_->PostJson("/v1/login", Credentials(kPhone, "secret"));
    service_->AdvanceClock(60);
    const ServiceReply second = client_->PostJson("/v1/login", Credentials(kPhone, "secret"));
    ASSERT_EQ(first.Ret(), 0);
    ASSERT_EQ(second.Ret(), 0);
    // The two logins are exactly the 60 advanced seconds apart, so login times follow the
    // service's movable clock rather than the wall clock.
    EXPECT_EQ(second.json["data"]["last_login_time"].asInt64() -
                  first.json["data"]["last_login_time"].asInt64(),
              60);
    EXPECT_EQ(first.json["data"]["register_time"], second.json["data"]["register_time"]);
    EXPECT_EQ(first.json["data"]["id"], second.json["data"]["id"]);
}

TEST_F(AccountFlowTest, RegistrationNeedsTheRightCodeForThatPhoneAndPurpose) {
    // Each refused attempt targets either kPhone, which has no register code, or a wrong code. The
    // second phone's real code is spent only at the end, which also proves the failures did not
    // use it up.
    EXPECT_EQ(Register(kPhone, "secret", "123456"), 600002) << "no code asked for";
    const std::string forgotCode = RequestCode(kPhone, "forgot");
    EXPECT_EQ(Register(kPhone, "secret", forgotCode), 600002) << "a reset code";
    const std::string code = RequestCode("13900139000", "register");
    EXPECT_EQ(Register(kPhone, "secret", code), 600002) << "another phone's code";
    // Other(code) on the phone that does have a pending code gives 600001, while a missing,
    // foreign or wrong-purpose code gives 600002.
    EXPECT_EQ(Register("13900139000", "secret", Other(code)), 600001);
    EXPECT_EQ(Register("13900139000", "secret", "12345"), 600001) << "five digits";
    // None of the refused registrations created an account.
    EXPECT_EQ(Login("13900139000", "secret"), 200001);
    EXPECT_EQ(Register("13900139000", "secret", code), 0);
}

TEST_F(AccountFlowTest, ACodeWorksOnce) {
    const std::string code = RequestCode(kPhone, "register");
    ASSERT_EQ(Register(kPhone, "secret", code), 0);
    // Checked before the phone number, so a used code is no longer valid, not "registered".
    EXPECT_EQ(Register(kPhone, "secret", code), 600002);
}

TEST_F(AccountFlowTest, FiveWrongTriesSpoilTheCode) {
    const std::string code = RequestCode(kPhone, "register");
    // Each of the five wrong tries gets 600001. After them even the right code gets 600003, and no
    // account exists.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Register(kPhone, "secret", Other(code)), 600001) << i;
    EXPECT_EQ(Register(kPhone, "secret", code), 600003);
    EXPECT_EQ(Login(kPhone, "secret"), 200001);
    // A new code starts afresh.
    service_->AdvanceClock(60);
    EXPECT_EQ(Register(kPhone, "secret", RequestCode(kPhone, "register")), 0);
}

TEST_F(AccountFlowTest, ACodeExpiresAfterTenMinutes) {
    const std::string early = RequestCode(kPhone, "register");
    service_->AdvanceClock(600);
    // At exactly 600 seconds the code is already refused, but at 599 it still works, so a code
    // lives for less than ten minutes. The second request also clears the one-minute spacing.
    EXPECT_EQ(Register(kPhone, "secret", early), 600002);
    const std::string late = RequestCode(kPhone, "register");
    service_->AdvanceClock(599);
    EXPECT_EQ(Register(kPhone, "secret", late), 0);
}

TEST_F(AccountFlowTest, ANewCodeReplacesTheEarlierOne) {
    const std::string first = RequestCode(kPhone, "register");
    service_->AdvanceClock(60);
    const std::string second = RequestCode(kPhone, "register");
    // Two codes can match by chance, and then the first is the second; the check on the first runs
    // only when they differ.
    if (first != second) {
        // This gives 600001, not 600002, so an earlier code counts as a wrong try against the
        // current one.
        EXPECT_EQ(Register(kPhone, "secret", first), 600001);
    }
    EXPECT_EQ(Register(kPhone, "secret", second), 0);
}

TEST_F(AccountFlowTest, ARegisteredPhoneCannotRegisterAgain) {
    ASSERT_EQ(client_->RegisterAccount(*service_, kPhone, "secret"), 0);
    service_->AdvanceClock(60);
    // The new code is valid and unused, so the refusal is for the phone already being registered.
    // The stored password stays as it was.
    EXPECT_EQ(Register(kPhone, "other", RequestCode(kPhone, "register")), 400001);
    EXPECT_EQ(Login(kPhone, "secret"), 0);
    EXPECT_EQ(Login(kPhone, "other"), 200001);
}

TEST_F(AccountFlowTest, ResetSetsANewPasswordForAnExistingAccountOnly) {
    ASSERT_EQ(client_->RegisterAccount(*service_, kPhone, "old password"), 0);
    service_->AdvanceClock(60);
    const std::string code = RequestCode(kPhone, "forgot");
    // A single wrong try leaves the code usable, since it takes five to spoil it.
    EXPECT_EQ(Reset(kPhone, "new password", Other(code)), 600001);
    EXPECT_EQ(Reset(kPhone, "new password", code), 0);
    EXPECT_EQ(Login(kPhone, "old password"), 200001);
    EXPECT_EQ(Login(kPhone, "new password"), 0);
    // The reset code has been used, so it is refused like any missing code.
    EXPECT_EQ(Reset(kPhone, "newer", code), 600002);

    const std::string stranger = RequestCode("13900139000", "forgot");
    // A forgot code is sent even for an unregistered phone, but the reset itself is then refused
    // with 400002.
    EXPECT_EQ(Reset("13900139000", "secret", stranger), 400002);
}

TEST_F(AccountFlowTest, BadPhoneNumbersAndPasswordsAreRefusedBeforeAnyCodeIsUsed) {
    const std::string code = RequestCode(kPhone, "register");
    const struct {
        const char* phone;
        std::string password;
        int ret;
    } cases[] = {
        {"1380013800", "secret", 100002},              // ten digits
        {"138001380001", "secret", 100002},            // twelve
        {"1380013800a", "secret", 100002},             // a letter
        {"１３８００１３８０００", "secret", 100002},  // full-width digits
        {kPhone, "", 100003},                          // empty password
        {kPhone, std::string(129, 'x'), 100003},       // longer than 32 four-byte characters
    };
    // Every case shares one code. It stays valid because each case is refused before the code is
    // checked, which the successful registration after the loop proves.
    for (const auto& c : cases) {
        EXPECT_EQ(Register(c.phone, c.password, code), c.ret) << c.phone << " " << c.password;
    }
    // At 128 bytes the password is accepted, against 129 refused above, and it also logs in.
    EXPECT_EQ(Register(kPhone, std::string(128, 'x'), code), 0);
    EXPECT_EQ(Login(kPhone, std::string(128, 'x')), 0);
    // Asking for a code checks the number as well: a ten-digit number gets HTTP 400 and the same
    // 100002.
    const ServiceReply badPhone = client_->Get("/v1/smsnotify/register/1380013800");
    EXPECT_EQ(badPhone.status, 400);
    EXPECT_EQ(badPhone.Ret(), 100002);
}

}  // namespace
