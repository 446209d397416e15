// Registration, login, password reset and verification codes, through HTTPS against the real
// service.
#include <gtest/gtest.h>

#include "service_client.h"
#include "test_service.h"

namespace {

Json::Value Credentials(const std::string& phone, const std::string& password,
                        const std::string& code = "") {
    Json::Value body(Json::objectValue);
    body["mobilephone"] = phone;
    body["password"] = password;
    if (!code.empty()) body["code"] = code;
    return body;
}

class AccountFlowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        service_ = TestService::Start();
        ASSERT_TRUE(service_);
        client_ = std::make_unique<ServiceClient>(*service_);
    }

    // Asks for a code and returns it from the outbox.
    std::string RequestCode(const std::string& phone, const std::string& purpose) {
        const ServiceReply reply = client_->Get("/v1/smsnotify/" + purpose + "/" + phone);
        EXPECT_EQ(reply.status, 200) << reply.body;
        EXPECT_EQ(reply.Ret(), 0);
        return service_->LastCode(phone, purpose);
    }

    int Register(const std::string& phone, const std::string& password, const std::string& code) {
        return client_->PostJson("/v1/register", Credentials(phone, password, code)).Ret();
    }

    std::unique_ptr<TestService> service_;
    std::unique_ptr<ServiceClient> client_;
};

TEST_F(AccountFlowTest, RegisteredUserLogsInWithTheRecordAndTheWrongPasswordFails) {
    const std::string code = RequestCode("13800138000", "register");
    ASSERT_EQ(code.size(), 6u);
    // The styled form the dialogs send: members sorted, one per line, indented.
    const ServiceReply registered = client_->Post(
        "/v1/register", "{\n   \"code\" : \"" + code +
                            "\",\n   \"mobilephone\" : \"13800138000\",\n   \"password\" : "
                            "\"p\xC3\xA4ss word\"\n}\n");
    EXPECT_EQ(registered.status, 200);
    EXPECT_EQ(registered.Ret(), 0) << registered.body;

    const ServiceReply login =
        client_->Post("/v1/login?timestamp=1234567", R"({"mobilephone":"13800138000","password":"p)"
                                                     "\xC3\xA4"
                                                     R"(ss word"})");
    ASSERT_EQ(login.Ret(), 0) << login.body;
    const Json::Value& data = login.json["data"];
    EXPECT_GT(data["id"].asInt64(), 0);
    EXPECT_EQ(data["mobilephone"].asString(), "13800138000");
    EXPECT_EQ(data["last_login_ip"].asString(), "127.0.0.1");
    EXPECT_GT(data["last_login_time"].asInt64(), 1600000000);
    EXPECT_GT(data["register_time"].asInt64(), 1600000000);
    EXPECT_LE(data["register_time"].asInt64(), data["last_login_time"].asInt64());

    EXPECT_EQ(client_->PostJson("/v1/login", Credentials("13800138000", "pass word")).Ret(),
              200001);
    EXPECT_EQ(client_->PostJson("/v1/login", Credentials("13900139000", "whatever")).Ret(), 200001);
    // Nothing secret reaches the log.
    EXPECT_EQ(service_->Log().find(code), std::string::npos);
    EXPECT_EQ(service_->Log().find("ss word"), std::string::npos);
}

}  // namespace
