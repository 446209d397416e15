// Bad requests get an error reply and change nothing; many clients at once are served; SIGTERM
// stops the service cleanly and its data survives.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "service_client.h"
#include "service_test.h"
#include "test_service.h"

namespace {

constexpr char kPhone[] = "13800138000";

class RobustnessTest : public ServiceTest {};

TEST_F(RobustnessTest, MalformedBodiesGetAnErrorCodeOnEveryPostPath) {
    // Empty and non-JSON text, JSON that is not an object, a truncated object, trailing text,
    // members of the wrong types, a repeated key, deep nesting, an escaped NUL, and bytes that are
    // not UTF-8 before an empty object.
    const char* bodies[] = {
        "",
        "not json",
        "[\"mobilephone\",\"13800138000\"]",
        "\"a string\"",
        "42",
        "null",
        "{\"mobilephone\":\"13800138000\"",  // cut short
        "{\"mobilephone\":\"13800138000\"} trailing",
        "{\"mobilephone\":13800138000,\"password\":\"x\",\"code\":\"1\",\"content\":1,"
        "\"contact\":1,\"app_name\":1}",  // numbers
        "{\"mobilephone\":[],\"password\":{},\"code\":null,\"content\":true,\"contact\":[],"
        "\"app_name\":{}}",   // other types
        "{\"a\":1,\"a\":2}",  // a key twice
        "{\"a\":[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
        "]]"
        "]]]]]]]]]]]]]]]}",  // deep
        "{\"mobilephone\":\"1380013\\u0000000\",\"password\":\"x\"",
        "\xff\xfe{}",
    };
    // Each body on each of the four paths must get HTTP 400 with 100001.
    for (const char* path : {"/v1/login", "/v1/register", "/v1/forgot", "/v1/feedback"}) {
        for (const char* body : bodies) {
            const ServiceReply reply = client_->Post(path, body);
            EXPECT_EQ(reply.status, 400) << path << " " << body;
            EXPECT_EQ(reply.Ret(), 100001) << path << " " << body;
        }
    }
    // The upgrade check reads no member but app_name, whose type still counts.
    EXPECT_EQ(client_->Post("/v1/upgrade_check", "[]").Ret(), 100001);
    EXPECT_EQ(client_->Post("/v1/upgrade_check", "{\"app_name\":1}").Ret(), 100001);
    // Without app_name the body is still accepted, so the member is optional.
    EXPECT_EQ(client_->Post("/v1/upgrade_check", "{}").Ret(), 0);
}

TEST_F(RobustnessTest, InjectionLikeTextIsJustText) {
    const std::string sneaky = "'); DROP TABLE accounts; --";
    EXPECT_EQ(
        client_->PostJson("/v1/feedback", JsonObject({{"content", sneaky}, {"contact", sneaky}}))
            .Ret(),
        0);
    // The URL-encoded quote makes the phone part more than digits, so the request is refused with
    // 400.
    EXPECT_EQ(client_->Get("/v1/smsnotify/register/1%27%20OR%201=1").status, 400);
    // The text is stored and compared as given, so it works as a password for both registering and
    // logging in.
    EXPECT_EQ(client_->RegisterAccount(*service_, kPhone, sneaky), 0);
    EXPECT_EQ(
        client_->PostJson("/v1/login", JsonObject({{"mobilephone", kPhone}, {"password", sneaky}}))
            .Ret(),
        0);
}

TEST_F(RobustnessTest, AnOversizedBodyIsRefusedAndTheServiceGoesOn) {
    const std::string huge = "{\"content\":\"" + std::string(70000, 'x') + "\",\"contact\":\"me\"}";
    const ServiceReply reply = client_->Post("/v1/feedback", huge);
    // The oversized body gets 413 with 100005, unlike the 100004 of an overlong content field. A
    // following request shows the service still answers.
    EXPECT_EQ(reply.status, 413);
    EXPECT_EQ(reply.Ret(), 100005);
    EXPECT_EQ(client_->Post("/v1/upgrade_check", "{}").Ret(), 0);
}

TEST_F(RobustnessTest, UnknownPathsAndMethodsGetAnEnvelopeToo) {
    // The list covers the root, a GET on a POST-only path, an unknown path, an unknown code
    // purpose and an extra path segment; each gets 404 with 100006, and so does a POST on a
    // GET-only page.
    for (const char* path : {"/", "/v1/login", "/v1/unknown", "/v1/smsnotify/other/13800138000",
                             "/v1/smsnotify/register/13800138000/more"}) {
        const ServiceReply reply = client_->Get(path);
        EXPECT_EQ(reply.status, 404) << path;
        EXPECT_EQ(reply.Ret(), 100006) << path;
    }
    EXPECT_EQ(client_->Post("/help", "{}").Ret(), 100006);
}

TEST_F(RobustnessTest, PlainHttpAndUntrustedClientsGetNothingAndDoNoHarm) {
    // Plain HTTP on the HTTPS port: the handshake fails, nothing is answered.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(service_->Port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::string request = "GET /help HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    ASSERT_EQ(write(fd, request.data(), request.size()), static_cast<ssize_t>(request.size()));
    char buffer[256];
    // A read giving 0 or -1 means the peer closed the connection or it failed. Only a positive
    // count is printed as text.
    const ssize_t got = read(fd, buffer, sizeof buffer);
    EXPECT_LE(got, 0) << std::string(buffer, got > 0 ? static_cast<std::size_t>(got) : 0);
    close(fd);

    // A client that trusts only the system's authorities refuses the service's certificate.
    httplib::SSLClient stranger("127.0.0.1", service_->Port());
    stranger.enable_server_certificate_verification(true);
    EXPECT_FALSE(stranger.Get("/help"));
    // Under the name "localhost" the certificate is good as well.
    httplib::SSLClient byName("localhost", service_->Port());
    // Here the service's own CA file is trusted, and the name "localhost" must also match the
    // certificate.
    byName.set_ca_cert_path(service_->CaFile().c_str());
    byName.enable_server_certificate_verification(true);
    const auto reply = byName.Get("/help");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
}

TEST_F(RobustnessTest, ManyClientsAtOnceAreAllServed) {
    constexpr int kClients = 12;
    // The accounts are registered one after another, each phone with its own code.
    for (int i = 0; i < kClients; ++i) {
        ASSERT_EQ(client_->RegisterAccount(*service_, "1380000" + std::to_string(1000 + i), "pw"),
                  0);
    }
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kClients; ++i) {
        // All threads share client_. Each ServiceClient call builds its own SSLClient through
        // Client(), so the threads share no connection.
        threads.emplace_back([&, i] {
            const std::string phone = "1380000" + std::to_string(1000 + i);
            for (int round = 0; round < 3; ++round) {
                // A round fails when the login or the upgrade check does not return ret 0, or when
                // the feedback gets no HTTP reply at all. Feedback is only required to be
                // answered, whatever its ret.
                if (client_->PostJson("/v1/login",
                                      JsonObject({{"mobilephone", phone}, {"password", "pw"}}))
                            .Ret() != 0 ||
                    client_->Post("/v1/upgrade_check", "{}").Ret() != 0 ||
                    client_->PostJson("/v1/feedback",
                                      JsonObject({{"content", "c"}, {"contact", phone}}))
                            .status == 0) {
                    ++failures;
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
}

// A TLS connection made by hand, to hold a request half-sent.
class RawTlsConnection {
  public:
    // The peer's certificate is checked against caFile, and its IP address must be 127.0.0.1. If
    // connect fails, ssl_ stays null and connected() reports false.
    RawTlsConnection(int port, const std::string& caFile) {
        context_ = SSL_CTX_new(TLS_client_method());
        SSL_CTX_load_verify_locations(context_, caFile.c_str(), nullptr);
        SSL_CTX_set_verify(context_, SSL_VERIFY_PEER, nullptr);
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return;
        ssl_ = SSL_new(context_);
        SSL_set_fd(ssl_, fd_);
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_), "127.0.0.1");
        connected_ = SSL_connect(ssl_) == 1;
    }
    // ssl_ is freed only if the connection reached SSL_new.
    ~RawTlsConnection() {
        if (ssl_) SSL_free(ssl_);
        close(fd_);
        SSL_CTX_free(context_);
    }
    bool connected() const { return connected_; }
    // Returns true only when the whole text goes out in a single SSL_write.
    bool Write(const std::string& text) {
        return SSL_write(ssl_, text.data(), static_cast<int>(text.size())) ==
               static_cast<int>(text.size());
    }
    // Reads until SSL_read returns 0 or less, that is, until the service closes the connection
    // after answering a request that asked for "Connection: close".
    std::string ReadAll() {
        std::string text;
        char buffer[4096];
        int got;
        while ((got = SSL_read(ssl_, buffer, sizeof buffer)) > 0) {
            text.append(buffer, static_cast<std::size_t>(got));
        }
        return text;
    }

  private:
    SSL_CTX* context_ = nullptr;
    SSL* ssl_ = nullptr;
    int fd_ = -1;
    bool connected_ = false;
};

TEST_F(RobustnessTest, SigtermFinishesTheRequestsUnderWayAndTheDataSurvivesARestart) {
    ASSERT_EQ(client_->RegisterAccount(*service_, kPhone, "secret"), 0);
    // A request under way (its connection taken by a worker) when the signal comes.
    RawTlsConnection connection(service_->Port(), service_->CaFile());
    ASSERT_TRUE(connection.connected());
    const std::string body = "{\"mobilephone\":\"13800138000\",\"password\":\"secret\"}";
    // Only the request line and Host header are sent, with no blank line, so the request is still
    // incomplete when the signal comes.
    ASSERT_TRUE(connection.Write("POST /v1/login HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
    // The worker finishes its side of the handshake after the client's, and only then takes the
    // request: a signal before that closes the connection unanswered, as it does any connection
    // not yet taken. Give the worker the time to start reading.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Stop runs on another thread so this thread can finish the request while the service shuts
    // down.
    std::thread stopper([&] { service_->Stop(); });
    // The wait gives the signal time to arrive before the rest of the request is sent.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const bool sent = connection.Write("Content-Length: " + std::to_string(body.size()) +
                                       "\r\nConnection: close\r\n\r\n" + body);
    // The reply is read only after a successful write. A connection closed early shows up through
    // sent instead of a blocked read.
    const std::string reply = sent ? connection.ReadAll() : std::string();
    // The thread is joined before any ASSERT can return, because destroying a joinable std::thread
    // calls std::terminate.
    stopper.join();
    ASSERT_TRUE(sent) << "the service closed a connection whose request was under way";
    // rfind at position 0 checks that the reply starts with the 200 status line.
    EXPECT_EQ(reply.rfind("HTTP/1.1 200", 0), 0u) << reply;
    EXPECT_NE(reply.find("\"ret\":0"), std::string::npos) << reply;
    EXPECT_EQ(service_->LastExitStatus(), 0) << service_->Log();
    EXPECT_NE(service_->Log().find("stopped"), std::string::npos);

    // The restart keeps the data directory, so the account and the earlier code are still there.
    ASSERT_TRUE(service_->Restart());
    EXPECT_EQ(
        client_
            ->PostJson("/v1/login", JsonObject({{"mobilephone", kPhone}, {"password", "secret"}}))
            .Ret(),
        0);
    // Codes survive too: the one-a-minute spacing still holds.
    EXPECT_EQ(client_->Get(std::string("/v1/smsnotify/register/") + kPhone).status, 429);
}

}  // namespace
