/*
 * Tests HttpClient's PostJson and Get against a local FixtureServer whose certificate comes from a
 * test authority that the settings trust. The routes cover an echo, success, empty and failed
 * replies, a slow handler, and replies at and above the size cap, with and without a declared
 * length. Each case checks the return code, what is appended to the response string, and the line
 * PostJson prints. Further tests start servers whose certificates the client must refuse, and a
 * plain HTTP one. Others check timeouts, unreachable ports, the singleton under concurrent first
 * calls, and how settings override the built-in address.
 */
#include "account/http_client.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <set>
#include <thread>
#include <vector>

#include "account/service_connection.h"
#include "common/settings_store.h"
#include "common/text_convert.h"
#include "fixture_server.h"
#include "temp_home.h"
#include "test_certificates.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const std::string kReplyOk = R"({"ret":0})";

// One authority the client trusts (through the settings' "ca-file"), one it does not, and a
// server that answers every case the client must tell apart.
class HttpClientTest : public ::testing::Test {
  protected:
    // Suite-wide objects are raw pointers created here and deleted in reverse order in
    // TearDownTestSuite.
    static void SetUpTestSuite() {
        folder_ = new fs::path(TempHomeEnvironment::Root() / "certificates");
        fs::create_directories(*folder_);
        trusted_ = new TestAuthority(folder_->string(), "trusted");
        server_ = new FixtureServer(trusted_->IssueServerCertificate("server").certificateFile,
                                    (*folder_ / "server-key.pem").string());
        // Routes are added before Start, since handlers run on the server's threads once it
        // listens.
        AddRoutes(server_->Routes());
        server_->Start();
    }
    static void TearDownTestSuite() {
        delete server_;
        delete trusted_;
        delete folder_;
    }
    void SetUp() override {
        ASSERT_TRUE(WriteSetting(kServiceCaFileKey, AnsiToWide(trusted_->CertificateFile())));
        ASSERT_TRUE(WriteSetting(kServiceBaseUrlKey, AnsiToWide(server_->BaseUrl())));
    }

    static void AddRoutes(httplib::Server& routes) {
        // Joins the Accept header, the Content-Type header and the body with '|', so one reply
        // checks all three.
        routes.Post("/echo", [](const httplib::Request& request, httplib::Response& reply) {
            reply.set_content(request.get_header_value("Accept") + "|" +
                                  request.get_header_value("Content-Type") + "|" + request.body,
                              "text/plain");
        });
        routes.Get("/ok", [](const httplib::Request&, httplib::Response& reply) {
            reply.set_content(kReplyOk, "application/json");
        });
        routes.Post("/ok", [](const httplib::Request&, httplib::Response& reply) {
            reply.set_content(kReplyOk, "application/json");
        });
        // One handler is shared by GET and POST, so both client methods meet the same reply.
        const auto noContent = [](const httplib::Request&, httplib::Response& reply) {
            reply.status = 204;
        };
        routes.Get("/no-content", noContent);
        routes.Post("/no-content", noContent);
        const auto empty = [](const httplib::Request&, httplib::Response& reply) {
            reply.status = 200;
            reply.set_content("", "application/json");
        };
        routes.Get("/empty", empty);
        routes.Post("/empty", empty);
        const auto failed = [](const httplib::Request&, httplib::Response& reply) {
            reply.status = 500;
            reply.set_content(R"({"ret":1})", "application/json");
        };
        routes.Get("/failed", failed);
        routes.Post("/failed", failed);
        const auto huge = [](const httplib::Request&, httplib::Response& reply) {
            // One byte over the cap, with the length declared up front.
            reply.set_content(std::string(kMaxReplyBytes + 1, ' '), "application/json");
        };
        routes.Get("/huge", huge);
        routes.Post("/huge", huge);
        // No length announced: the cap must hold while the body streams in.
        const auto hugeChunked = [](const httplib::Request&, httplib::Response& reply) {
            // The provider writes 64 KiB chunks. Its mutable `sent` counter survives between
            // calls, and the stream ends on the first call after the total has passed
            // kMaxReplyBytes. The client therefore always receives more than the cap, unless a
            // failed write ends the stream earlier.
            reply.set_chunked_content_provider(
                "application/json",
                [sent = std::size_t{0}](std::size_t, httplib::DataSink& sink) mutable {
                    if (sent > kMaxReplyBytes) {
                        sink.done();
                        return true;
                    }
                    const std::string chunk(64 * 1024, ' ');
                    sent += chunk.size();
                    return sink.write(chunk.data(), chunk.size());
                });
        };
        routes.Get("/huge-chunked", hugeChunked);
        routes.Post("/huge-chunked", hugeChunked);
        const auto exact = [](const httplib::Request&, httplib::Response& reply) {
            // A body of exactly the cap must still succeed, which shows the limit is inclusive.
            reply.set_content(std::string(kMaxReplyBytes, ' '), "application/json");
        };
        routes.Get("/at-cap", exact);
        const auto slow = [](const httplib::Request&, httplib::Response& reply) {
            // 1500 ms is longer than the 200 ms limits in ASlowReplyTimesOut and longer than its
            // 1400 ms bound.
            std::this_thread::sleep_for(1500ms);
            reply.set_content(kReplyOk, "application/json");
        };
        routes.Get("/slow", slow);
        routes.Post("/slow", slow);
    }

    static std::string Url(const std::string& path) { return server_->BaseUrl() + path; }

    static inline fs::path* folder_ = nullptr;
    static inline TestAuthority* trusted_ = nullptr;
    static inline FixtureServer* server_ = nullptr;
};

TEST_F(HttpClientTest, PostSendsTheJsonHeadersAndBody) {
    std::string response;
    testing::internal::CaptureStdout();
    // PostJson prints a curl status line even on success. It is captured so the text can be
    // compared.
    const int result = HttpClient::Instance().PostJson(R"({"a":"1"})", Url("/echo"), response);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, 0);
    // Accept is plain JSON, Content-Type adds the UTF-8 charset, and the body arrives unchanged.
    EXPECT_EQ(response, R"(application/json|application/json;charset=UTF-8|{"a":"1"})");
    EXPECT_EQ(printed, "curl code:0,strerror:No error\n");
}

TEST_F(HttpClientTest, TheClientAppendsAndNeverClears) {
    std::string response = "before:";
    EXPECT_EQ(HttpClient::Instance().Get(Url("/ok"), response), 0);
    EXPECT_EQ(response, "before:" + kReplyOk);
}

// Status and body decide together, for both requests.
TEST_F(HttpClientTest, OnlyA2xxReplyWithABodySucceeds) {
    // Only /ok returns 0. Empty 2xx replies and non-2xx replies return -1, yet a failed reply's
    // body is still appended. The printed curl code is 0 in every case, so the status and body are
    // judged after a completed transfer.
    struct Case {
        const char* path;
        int result;
        std::string body;
    };
    const Case cases[] = {
        {"/ok", 0, kReplyOk},
        {"/no-content", -1, ""},
        {"/empty", -1, ""},
        {"/failed", -1, R"({"ret":1})"},  // the body still arrives
        {"/not-there", -1, "Not Found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::string posted;
        testing::internal::CaptureStdout();
        EXPECT_EQ(HttpClient::Instance().PostJson("{}", Url(c.path), posted), c.result);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "curl code:0,strerror:No error\n");
        std::string got;
        EXPECT_EQ(HttpClient::Instance().Get(Url(c.path), got), c.result);
        if (std::string(c.path) != "/not-there") {
            EXPECT_EQ(posted, c.body);
            EXPECT_EQ(got, c.body);
        }
    }
}

TEST_F(HttpClientTest, RepliesBeyondTheCapFailAndLeaveNothing) {
    for (const char* path : {"/huge", "/huge-chunked"}) {
        SCOPED_TRACE(path);
        std::string posted;
        testing::internal::CaptureStdout();
        // Over the cap, the printed curl code is not 0, so curl itself reports the aborted
        // transfer, and the response string stays empty.
        EXPECT_EQ(HttpClient::Instance().PostJson("{}", Url(path), posted), -1);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_NE(printed, "curl code:0,strerror:No error\n");
        EXPECT_EQ(posted, "");
        std::string got;
        EXPECT_EQ(HttpClient::Instance().Get(Url(path), got), -1);
        EXPECT_EQ(got, "");
    }
    std::string exact;
    EXPECT_EQ(HttpClient::Instance().Get(Url("/at-cap"), exact), 0);
    EXPECT_EQ(exact.size(), kMaxReplyBytes);
}

TEST_F(HttpClientTest, ASlowReplyTimesOut) {
    // A separate client with 200 ms limits leaves the shared Instance's settings alone.
    HttpClient client = HttpClient::WithLimits({200ms, 200ms});
    const auto start = std::chrono::steady_clock::now();
    std::string posted;
    testing::internal::CaptureStdout();
    EXPECT_EQ(client.PostJson("{}", Url("/slow"), posted), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "curl code:28,strerror:" + std::string(curl_easy_strerror(CURLE_OPERATION_TIMEDOUT)) +
                  "\n");
    std::string got;
    EXPECT_EQ(client.Get(Url("/slow"), got), -1);
    EXPECT_EQ(posted + got, "");
    // If the limit were ignored, the first request alone would take 1500 ms and exceed this bound.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1400ms) << "the limit did not apply";
}

TEST_F(HttpClientTest, AnUnreachableServicePrintsTheConnectionError) {
    // Connecting to a port nothing listens on gives curl code 7, the refused-connection case.
    const std::string url = "https://127.0.0.1:" + std::to_string(UnusedLocalPort()) + "/v1/login";
    std::string response;
    testing::internal::CaptureStdout();
    EXPECT_EQ(HttpClient::Instance().PostJson("{}", url, response), -1);
    EXPECT_EQ(
        testing::internal::GetCapturedStdout(),
        "curl code:7,strerror:" + std::string(curl_easy_strerror(CURLE_COULDNT_CONNECT)) + "\n");
    EXPECT_EQ(response, "");
    EXPECT_EQ(HttpClient::Instance().Get(url, response), -1);
}

// Every certificate the client must not trust, and plain HTTP: the request fails before the
// server sees it.
TEST_F(HttpClientTest, OnlyAVerifiedHttpsServerIsTalkedTo) {
    // This authority is not in the settings, so a certificate it issues must be refused.
    TestAuthority stranger(folder_->string(), "stranger");
    ServerCertificateOptions expired;
    // Offsets in seconds from now: the certificate was valid from two hours ago until one hour
    // ago.
    expired.validFromSeconds = -7200;
    expired.validToSeconds = -3600;
    ServerCertificateOptions elsewhere;
    // The certificate names only elsewhere.example, which does not match 127.0.0.1.
    elsewhere.names = {"DNS:elsewhere.example"};
    const TestCertificate certificates[] = {
        stranger.IssueServerCertificate("stranger-server"),
        trusted_->IssueServerCertificate("expired-server", expired),
        trusted_->IssueServerCertificate("elsewhere-server", elsewhere),
    };
    std::vector<std::unique_ptr<FixtureServer>> servers;
    for (const auto& certificate : certificates) {
        servers.push_back(
            std::make_unique<FixtureServer>(certificate.certificateFile, certificate.keyFile));
    }
    servers.push_back(std::make_unique<FixtureServer>());  // plain HTTP
    // Counts handler calls across all servers. It is atomic because the handlers run on the
    // servers' threads.
    std::atomic<int> seen = 0;
    for (auto& server : servers) {
        server->Routes().Post("/ok", [&seen](const httplib::Request&, httplib::Response& reply) {
            ++seen;
            reply.set_content(kReplyOk, "application/json");
        });
        server->Routes().Get("/ok", [&seen](const httplib::Request&, httplib::Response& reply) {
            ++seen;
            reply.set_content(kReplyOk, "application/json");
        });
        server->Start();
    }
    for (auto& server : servers) {
        SCOPED_TRACE(server->BaseUrl());
        std::string response;
        testing::internal::CaptureStdout();
        EXPECT_EQ(HttpClient::Instance().PostJson("{}", server->BaseUrl() + "/ok", response), -1);
        EXPECT_NE(testing::internal::GetCapturedStdout(), "curl code:0,strerror:No error\n");
        EXPECT_EQ(HttpClient::Instance().Get(server->BaseUrl() + "/ok", response), -1);
        EXPECT_EQ(response, "");
    }
    // Zero shows that every request was refused before it reached any handler.
    EXPECT_EQ(seen, 0);

    // Without the extra authority even our own fixture is a stranger.
    ASSERT_TRUE(WriteSetting(kServiceCaFileKey, L""));
    std::string response;
    testing::internal::CaptureStdout();
    EXPECT_EQ(HttpClient::Instance().PostJson("{}", Url("/ok"), response), -1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(HttpClient::Instance().Get(Url("/ok"), response), -1);
}

// Eight threads race on the first Instance call, and all of them must get the same address.
TEST(HttpClientInstanceTest, ConcurrentFirstCallsMakeOneClient) {
    std::vector<std::thread> threads;
    std::vector<HttpClient*> seen(8);
    for (std::size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&seen, i] { seen[i] = &HttpClient::Instance(); });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(std::set<HttpClient*>(seen.begin(), seen.end()).size(), 1u);
}

// Empty settings fall back to the compiled-in base URL and no CA file. Set values are trimmed of
// spaces, and trailing slashes are stripped from the base URL, so Url joins a path without a
// double slash.
TEST(ServiceConnectionTest, SettingsOverrideTheBuiltInAddress) {
    ASSERT_TRUE(WriteSetting(kServiceBaseUrlKey, L""));
    ASSERT_TRUE(WriteSetting(kServiceCaFileKey, L""));
    EXPECT_EQ(CurrentServiceConnection().baseUrl, PALOMARIX_SERVICE_BASE_URL);
    EXPECT_EQ(CurrentServiceConnection().caFile, "");

    ASSERT_TRUE(WriteSetting(kServiceBaseUrlKey, L"  https://127.0.0.1:8443//  "));
    ASSERT_TRUE(WriteSetting(kServiceCaFileKey, L" /srv/ca.pem "));
    const ServiceConnection connection = CurrentServiceConnection();
    EXPECT_EQ(connection.baseUrl, "https://127.0.0.1:8443");
    EXPECT_EQ(connection.caFile, "/srv/ca.pem");
    EXPECT_EQ(connection.Url("/v1/login"), "https://127.0.0.1:8443/v1/login");
}

}  // namespace
