/*
 * Implements the fake HTTPS account service and the fixture helpers the account tests drive
 * dialogs with. Each account route of FakeService gets its own handler. Every handler funnels into
 * Answer, which records the request, may block on a held route until Release, and returns the
 * reply set for that route or `{"ret":0}`. The suite setup creates a certificate authority in the
 * temporary home and issues the fake's server certificate. Each test's SetUp clears the fake and
 * points the program's settings at it, and TearDown releases any held request.
 */
#include "account_window_test.h"

#include <httplib.h>

#include <QApplication>
#include <filesystem>

#include "account/credential_store.h"
#include "account/user_info.h"
#include "common/settings_store.h"
#include "common/text_convert.h"
#include "platform/window_widget.h"
#include "temp_home.h"

namespace fs = std::filesystem;

FakeService::FakeService(const TestCertificate& certificate) {
    server_ = std::make_unique<FixtureServer>(certificate.certificateFile, certificate.keyFile);
    httplib::Server& routes = server_->Routes();
    for (const char* path : {"/v1/login", "/v1/register", "/v1/forgot", "/v1/feedback"}) {
        routes.Post(path, [this, path](const httplib::Request& request, httplib::Response& reply) {
            int status = 200;
            std::string body;
            Answer(path, "POST", request.path, request.body, body, status);
            reply.status = status;
            reply.set_content(body, "application/json");
        });
    }
    // SMS routes end in a free segment matched by "/(.*)" and record the full target. Replies and
    // holds are keyed by the route prefix, so one Reply or HoldNext covers every phone number.
    for (const char* path : {"/v1/smsnotify/register", "/v1/smsnotify/forgot"}) {
        routes.Get(std::string(path) + "/(.*)",
                   [this, path](const httplib::Request& request, httplib::Response& reply) {
                       int status = 200;
                       std::string body;
                       Answer(path, "GET", request.target, "", body, status);
                       reply.status = status;
                       reply.set_content(body, "application/json");
                   });
    }
    // The server starts only after every route is registered.
    server_->Start();
}

void FakeService::Answer(const std::string& route, const std::string& method,
                         const std::string& path, const std::string& body, std::string& reply,
                         int& status) {
    std::unique_lock<std::mutex> guard(lock_);
    requests_.push_back({method, path, body});
    // Holds compare the route, not the full path. held_ is cleared before waiting, so only the
    // next request is held. The wait unlocks lock_, letting Reply, Release, Count and other
    // handlers run while this request, already recorded, stays blocked.
    if (!held_.empty() && held_ == route) {
        held_.clear();
        releasedChanged_.wait(guard, [this] { return released_; });
    }
    const auto found = replies_.find(route);
    // With no reply set, the status stays at the caller's 200.
    if (found == replies_.end()) {
        reply = R"({"ret":0})";
        return;
    }
    status = found->second.first;
    reply = found->second.second;
}

void FakeService::Reply(const std::string& path, const std::string& body, int status) {
    std::lock_guard<std::mutex> guard(lock_);
    replies_[path] = {status, body};
}

void FakeService::HoldNext(const std::string& path) {
    std::lock_guard<std::mutex> guard(lock_);
    held_ = path;
    // released_ is reset so that a Release issued before this HoldNext does not let the held
    // request straight through.
    released_ = false;
}

void FakeService::Release() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        held_.clear();
        released_ = true;
    }
    // Waiters are notified after the lock is dropped, so a woken handler can take lock_ at once.
    releasedChanged_.notify_all();
}

std::vector<FakeService::Request> FakeService::Requests() const {
    std::lock_guard<std::mutex> guard(lock_);
    return requests_;
}

std::size_t FakeService::Count(const std::string& path) const {
    std::lock_guard<std::mutex> guard(lock_);
    std::size_t count = 0;
    // rfind(path, 0) == 0 is a prefix test. For example, Count("/v1/smsnotify/register") counts
    // "/v1/smsnotify/register/13800000001".
    for (const auto& request : requests_) count += request.path.rfind(path, 0) == 0;
    return count;
}

void FakeService::Clear() {
    // Release comes first, so a handler still held wakes and a HoldNext left by the previous test
    // no longer applies.
    Release();
    std::lock_guard<std::mutex> guard(lock_);
    requests_.clear();
    replies_.clear();
}

void AccountWindowTest::SetUpTestSuite() {
    MainWindowTest::SetUpTestSuite();
    const fs::path folder = TempHomeEnvironment::Root() / "certificates";
    fs::create_directories(folder);
    authority = std::make_unique<TestAuthority>(folder.string(), "account");
    fake = std::make_unique<FakeService>(authority->IssueServerCertificate("fake-service"));
}

void AccountWindowTest::TearDownTestSuite() {
    // The service is destroyed before the authority whose certificate it serves, the reverse of
    // their creation order.
    fake.reset();
    authority.reset();
}

void AccountWindowTest::SetUp() {
    MainWindowTest::SetUp();
    // Credentials and UserInfo are cleared so that no test starts logged in from an earlier one.
    CredentialStore::Remove();
    UserInfo::Instance() = UserInfo();
    fake->Clear();
    UseService(fake->BaseUrl());
}

void AccountWindowTest::TearDown() {
    // A handler still held is released before the base teardown closes the window.
    fake->Release();
    MainWindowTest::TearDown();
    CredentialStore::Remove();
    UserInfo::Instance() = UserInfo();
}

void AccountWindowTest::UseService(const std::string& baseUrl) {
    ASSERT_TRUE(WriteSetting(kServiceBaseUrlKey, AnsiToWide(baseUrl)));
    ASSERT_TRUE(WriteSetting(kServiceCaFileKey, AnsiToWide(authority->CertificateFile())));
}

void AccountWindowTest::UseUnreachableService() {
    // Nothing listens on the chosen local port, so every request from the program fails to
    // connect.
    UseService("https://127.0.0.1:" + std::to_string(UnusedLocalPort()));
}

CControlUI* AccountWindowTest::In(QWidget* dialog, const std::wstring& name) {
    return ControlIn(WindowFromWidget(dialog), name);
}

std::wstring AccountWindowTest::TextIn(QWidget* dialog, const std::wstring& name) {
    CControlUI* control = In(dialog, name);
    // A missing control yields a marker naming it, so a failed comparison shows which control was
    // absent.
    return control ? control->GetText().str() : L"<no control " + name + L">";
}

void AccountWindowTest::Type(QWidget* dialog, const std::wstring& name, const std::wstring& text) {
    CControlUI* control = In(dialog, name);
    ASSERT_NE(control, nullptr) << QString::fromStdWString(name).toStdString();
    control->SetText(text.c_str());
}

void AccountWindowTest::Press(QWidget* dialog, const std::wstring& name) {
    CControlUI* control = In(dialog, name);
    ASSERT_NE(control, nullptr) << QString::fromStdWString(name).toStdString();
    ClickWidget(control->GetWidget());
}

bool AccountWindowTest::LogInThroughDialog(const std::wstring& phone,
                                           const std::wstring& password) {
    Answer([this, phone, password](QWidget* dialog) {
        Type(dialog, L"account", phone);
        Type(dialog, L"password", password);
        Press(dialog, L"loginBtn");
        // A dialog still open has an error to show; the test sees it in the texts kept.
        if (WindowFromWidget(dialog) && IsWindow(WindowFromWidget(dialog))) {
            dialogTexts.push_back(QString::fromStdWString(TextIn(dialog, L"errorTips")));
            Press(dialog, L"closebtn");
        }
    });
    Click(L"login");
    return WaitForAnswers() && ShowsLoggedIn(phone);
}

// Logged in means the username control is visible with this phone as its text, and the login,
// separator and register controls are hidden.
bool AccountWindowTest::ShowsLoggedIn(const std::wstring& phone) const {
    CControlUI* username = Control(L"username");
    return username && username->IsVisible() && username->GetText().str() == phone &&
           !Control(L"login")->IsVisible() && !Control(L"separator")->IsVisible() &&
           !Control(L"register")->IsVisible();
}

bool AccountWindowTest::ShowsLoggedOut() const {
    return !Control(L"username")->IsVisible() && Control(L"login")->IsVisible() &&
           Control(L"separator")->IsVisible() && Control(L"register")->IsVisible();
}
