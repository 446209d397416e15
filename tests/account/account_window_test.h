// The main window with the account dialogs, on the offscreen platform, against a service: the
// fake one below (replies chosen by the test, requests recorded) or, in the end-to-end tests, the
// real one. The credentials and settings live in the temporary home of MainWindowTest.
#pragma once

#include <QWidget>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "fixture_server.h"
#include "main_window_fixture.h"
#include "test_certificates.h"

// An HTTPS service on 127.0.0.1 that answers every account path with the reply set for it
// (`{"ret":0}` unless told otherwise) and records what it was sent.
class FakeService {
  public:
    struct Request {
        std::string method;
        std::string path;
        std::string body;
    };

    explicit FakeService(const TestCertificate& certificate);
    std::string BaseUrl() const { return server_->BaseUrl(); }

    // The reply for a path ("/v1/login", "/v1/smsnotify/register", ...): status and body.
    void Reply(const std::string& path, const std::string& body, int status = 200);
    // The next request to `path` waits, after being recorded, until Release.
    void HoldNext(const std::string& path);
    void Release();
    std::vector<Request> Requests() const;
    std::size_t Count(const std::string& path) const;
    void Clear();

  private:
    void Answer(const std::string& route, const std::string& method, const std::string& path,
                const std::string& body, std::string& reply, int& status);

    std::unique_ptr<FixtureServer> server_;
    mutable std::mutex lock_;
    std::map<std::string, std::pair<int, std::string>> replies_;
    std::vector<Request> requests_;
    std::string held_;
    bool released_ = false;
    std::condition_variable releasedChanged_;
};

class AccountWindowTest : public MainWindowTest {
  protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Points the program at `baseUrl`, trusting the test authority.
    void UseService(const std::string& baseUrl);
    // Points the program at a port nobody listens on.
    void UseUnreachableService();

    // The dialog's control named so.
    static CControlUI* In(QWidget* dialog, const std::wstring& name);
    static std::wstring TextIn(QWidget* dialog, const std::wstring& name);
    static void Type(QWidget* dialog, const std::wstring& name, const std::wstring& text);
    static void Press(QWidget* dialog, const std::wstring& name);

    // Opens the login dialog from the main window and logs in; true when it closed with the
    // main window showing the account.
    bool LogInThroughDialog(const std::wstring& phone, const std::wstring& password);
    bool ShowsLoggedIn(const std::wstring& phone) const;
    bool ShowsLoggedOut() const;

    static inline std::unique_ptr<TestAuthority> authority;
    static inline std::unique_ptr<FakeService> fake;
};
