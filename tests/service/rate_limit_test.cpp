// The service's rate limits: code requests, failed logins and feedback, with the service's clock
// moved instead of waiting.
#include <gtest/gtest.h>

#include "service_client.h"
#include "service_test.h"
#include "test_service.h"

namespace {

constexpr char kPhone[] = "13800138000";

// Gives 0 when the reply has no data.retry_after, since jsoncpp's asInt on a null value is 0.
int RetryAfter(const ServiceReply& reply) {
    return reply.json["data"]["retry_after"].asInt();
}

TEST(RateLimitTest, CodesForOnePhoneAreSpacedAMinuteApartAndFiveADay) {
    // This test starts its own service and client instead of using the fixture.
    auto service = TestService::Start();
    ASSERT_TRUE(service);
    const ServiceClient client(*service);
    const std::string path = std::string("/v1/smsnotify/register/") + kPhone;
    ASSERT_EQ(client.Get(path).status, 200);
    service->AdvanceClock(30);
    // The other purpose counts too: one phone, one text message a minute.
    const ServiceReply tooSoon = client.Get(std::string("/v1/smsnotify/forgot/") + kPhone);
    EXPECT_EQ(tooSoon.status, 429);
    EXPECT_EQ(tooSoon.Ret(), 429001);
    // 30 of the 60 seconds have passed, so 30 remain.
    EXPECT_EQ(RetryAfter(tooSoon), 30);
    service->AdvanceClock(30);
    // Codes 2 to 5 each come a minute apart. The sixth is refused even after a full minute,
    // because the daily count per phone is five.
    for (int i = 2; i <= 5; ++i) {
        EXPECT_EQ(client.Get(path).status, 200) << "code " << i;
        service->AdvanceClock(60);
    }
    EXPECT_EQ(client.Get(path).status, 429) << "a sixth code the same day";
    // The limits are per phone: another number still gets its code.
    EXPECT_EQ(client.Get("/v1/smsnotify/register/13900139000").status, 200) << "another phone";
    service->AdvanceClock(86400);
    EXPECT_EQ(client.Get(path).status, 200);
}

TEST(RateLimitTest, OneAddressGetsAFewCodesAnHour) {
    // The per-address limit is lowered to three, and three different phones use it up.
    auto service = TestService::Start({{"codes", "per-address-per-hour", "3"}});
    ASSERT_TRUE(service);
    const ServiceClient client(*service);
    for (const char* phone : {"13800000001", "13800000002", "13800000003"}) {
        EXPECT_EQ(client.Get(std::string("/v1/smsnotify/register/") + phone).status, 200);
    }
    EXPECT_EQ(client.Get("/v1/smsnotify/register/13800000004").status, 429);
    // A refused request leaves nothing in the outbox, so LastCode has no code to return.
    EXPECT_EQ(service->LastCode("13800000004", "register"), "");
    service->AdvanceClock(3600);
    EXPECT_EQ(client.Get("/v1/smsnotify/register/13800000004").status, 200);
}

class LoginLimitTest : public ServiceTest {
  protected:
    void SetUp() override {
        ServiceTest::SetUp();
        // If the base SetUp failed fatally the service may not be usable. ASSERT only returns from
        // SetUp, so the check has to come first.
        if (HasFatalFailure()) return;
        ASSERT_EQ(client_->RegisterAccount(*service_, kPhone, "secret"), 0);
    }
    ServiceReply Login(const std::string& password) {
        return client_->PostJson("/v1/login",
                                 JsonObject({{"mobilephone", kPhone}, {"password", password}}));
    }
};

TEST_F(LoginLimitTest, FailuresMakeTheNextLoginsWaitLongerEachTime) {
    // Five failures cost nothing. After them, each wait doubles: 2, then 4, then 8 seconds.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Login("guess").Ret(), 200001) << i;
    // Refused without looking at the password, the right one included.
    const ServiceReply waiting = Login("secret");
    EXPECT_EQ(waiting.status, 429);
    EXPECT_EQ(waiting.Ret(), 429001);
    EXPECT_EQ(RetryAfter(waiting), 2);
    service_->AdvanceClock(2);
    // After each wait one try is let through. RetryAfter(Login(...)) makes a second attempt, which
    // is refused with the doubled wait.
    EXPECT_EQ(Login("guess").Ret(), 200001);
    EXPECT_EQ(RetryAfter(Login("guess")), 4);
    service_->AdvanceClock(4);
    EXPECT_EQ(Login("guess").Ret(), 200001);
    EXPECT_EQ(RetryAfter(Login("guess")), 8);
    service_->AdvanceClock(8);
    // The right password clears the phone's counters: the next failure is free again.
    EXPECT_EQ(Login("secret").Ret(), 0);
    EXPECT_EQ(Login("guess").Ret(), 200001);
    EXPECT_EQ(Login("secret").Ret(), 0);
}

TEST_F(LoginLimitTest, WaitsAreCappedAndForgottenSoNobodyIsLockedOutForGood) {
    // Someone failing on purpose against this phone number, for a long time.
    for (int round = 0; round < 12; ++round) {
        EXPECT_EQ(Login("guess").Ret(), 200001);
        service_->AdvanceClock(RetryAfter(Login("guess")));
    }
    EXPECT_LE(RetryAfter(Login("guess")), 900) << "the longest wait";
    service_->AdvanceClock(3600);
    EXPECT_EQ(Login("secret").Ret(), 0);
}

TEST_F(LoginLimitTest, FailuresForOtherPhonesFromOneAddressAddUp) {
    // free-failures-per-address is 30: many numbers tried from one address.
    for (int i = 0; i < 30; ++i) {
        // Thirty different unregistered numbers, from 13900000010 to 13900000039, all from the one
        // address.
        const std::string phone = "139000000" + std::to_string(10 + i);
        EXPECT_EQ(
            client_
                ->PostJson("/v1/login", JsonObject({{"mobilephone", phone}, {"password", "guess"}}))
                .Ret(),
            200001);
    }
    // The phone's own counters were never touched, yet its right password is refused on the
    // address's count. Two seconds later the login succeeds.
    EXPECT_EQ(Login("secret").status, 429);
    service_->AdvanceClock(2);
    EXPECT_EQ(Login("secret").Ret(), 0);
}

TEST(FeedbackLimitTest, OneAddressSendsAFewMessagesAnHour) {
    // Two feedback messages an hour per address: the third is refused until the hour has passed.
    auto service = TestService::Start({{"feedback", "per-address-per-hour", "2"}});
    ASSERT_TRUE(service);
    const ServiceClient client(*service);
    const Json::Value body = JsonObject({{"content", "hello"}, {"contact", "me"}});
    EXPECT_EQ(client.PostJson("/v1/feedback", body).Ret(), 0);
    EXPECT_EQ(client.PostJson("/v1/feedback", body).Ret(), 0);
    const ServiceReply third = client.PostJson("/v1/feedback", body);
    EXPECT_EQ(third.status, 429);
    EXPECT_EQ(third.Ret(), 429001);
    service->AdvanceClock(3600);
    EXPECT_EQ(client.PostJson("/v1/feedback", body).Ret(), 0);
}

}  // namespace
