// The web client against the real account service, over verified HTTPS.
#include <gtest/gtest.h>

#include "account/http_client.h"
#include "account/service_connection.h"
#include "account/service_reply.h"
#include "common/settings_store.h"
#include "common/text_convert.h"
#include "temp_home.h"
#include "test_service.h"

namespace {

// Starts one TestService for the whole suite. Before each test it points the settings at the
// service's base URL and CA file, so CurrentServiceConnection and HttpClient reach the service
// over verified HTTPS.
class HttpClientServiceTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { service = TestService::Start(); }
    static void TearDownTestSuite() { service.reset(); }
    void SetUp() override {
        // A null service means TestService::Start failed, and each test stops here instead of
        // dereferencing it.
        ASSERT_NE(service, nullptr) << "the service did not start";
        ASSERT_TRUE(WriteSetting(kServiceBaseUrlKey, AnsiToWide(service->BaseUrl())));
        ASSERT_TRUE(WriteSetting(kServiceCaFileKey, AnsiToWide(service->CaFile())));
    }

    static inline std::unique_ptr<TestService> service;
};

TEST_F(HttpClientServiceTest, EveryKindOfRequestReachesTheService) {
    const ServiceConnection connection = CurrentServiceConnection();

    std::string upgrade;
    // PostJson prints a curl line to stdout. It is captured to keep the test output quiet, and the
    // text is then discarded.
    testing::internal::CaptureStdout();
    EXPECT_EQ(
        HttpClient::Instance().PostJson(R"({"app_name":"palomarix"})",
                                        connection.Url("/v1/upgrade_check?timestamp=1"), upgrade),
        0);
    testing::internal::GetCapturedStdout();
    ServiceReply reply;
    ASSERT_TRUE(reply.Parse(upgrade)) << upgrade;
    EXPECT_EQ(reply.Ret(), 0);

    // A styled body, as registration sends it, is read all the same: here a code that is wrong.
    std::string registered;
    testing::internal::CaptureStdout();
    HttpClient::Instance().PostJson(
        "{\n   \"code\" : \"000000\",\n   \"mobilephone\" : \"13800000000\",\n   \"password\" : "
        "\"pw\"\n}\n",
        connection.Url("/v1/register"), registered);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(reply.Parse(registered)) << registered;
    EXPECT_EQ(reply.Ret(), 600002) << "no code was asked for";

    // Requesting an SMS code makes the service keep a six-digit code, which LastCode reads back.
    std::string sent;
    EXPECT_EQ(
        HttpClient::Instance().Get(connection.Url("/v1/smsnotify/register/13800000000"), sent), 0);
    EXPECT_EQ(service->LastCode("13800000000", "register").size(), 6u);

    std::string page;
    EXPECT_EQ(HttpClient::Instance().Get(connection.Url("/help/audio"), page), 0);
    EXPECT_NE(page.find("<html"), std::string::npos);
}

TEST_F(HttpClientServiceTest, WithoutTheServicesAuthorityNothingGoesThrough) {
    // With the CA setting empty, the test service's certificate fails verification, so Get returns
    // -1 and appends nothing.
    ASSERT_TRUE(WriteSetting(kServiceCaFileKey, L""));
    std::string response;
    EXPECT_EQ(HttpClient::Instance().Get(CurrentServiceConnection().Url("/help"), response), -1);
    EXPECT_EQ(response, "");
    // Nor over plain HTTP to the same port.
    const std::string plain = "http://127.0.0.1:" + std::to_string(service->Port()) + "/help";
    // The authority is restored first, so the failure comes from plain HTTP against the service's
    // port and not from a missing authority.
    ASSERT_TRUE(WriteSetting(kServiceCaFileKey, AnsiToWide(service->CaFile())));
    EXPECT_EQ(HttpClient::Instance().Get(plain, response), -1);
}

}  // namespace
