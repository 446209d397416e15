// The upgrade check against a small fixture server, for what the real service never does:
// unusable versions and members, a download that stalls, an http:// address, a hostile file
// name; and the dialogs' rules: one offer at a time, a cancelled forced download ends the program.
#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>

#include <condition_variable>
#include <mutex>

#include "common/settings_store.h"
#include "common/text_convert.h"
#include "fixture_server.h"
#include "platform/window_widget.h"
#include "test_certificates.h"
#include "upgrade/upgrade_check.h"
#include "upgrade_test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Upgrade replies and installer downloads: /v1/upgrade_check answers Reply(); /d/NAME serves the
// installer; /stall/NAME answers nothing until released.
class UpgradeFixtureTest : public UpgradeTest {
  protected:
    // One server and one authority serve the whole suite; the route handlers run on the server's
    // threads, so every static they touch is read and written under lock_. SetUp points the
    // settings at this server and at the authority's certificate so the check trusts it.
    static void SetUpTestSuite() {
        MainWindowTest::SetUpTestSuite();
        const fs::path folder = TempHomeFolder() / "authority";
        fs::create_directories(folder);
        authority_ = new TestAuthority(folder.string(), "upgrade");
        const TestCertificate certificate = authority_->IssueServerCertificate("server");
        server_ = new FixtureServer(certificate.certificateFile, certificate.keyFile);
        // Each check is counted and answered with whatever reply_ holds at that moment.
        server_->Routes().Post("/v1/upgrade_check",
                               [](const httplib::Request&, httplib::Response& response) {
                                   std::lock_guard<std::mutex> guard(lock_);
                                   ++checks_;
                                   response.set_content(reply_, "application/json");
                               });
        // Any name below /d/ gets the same bytes, the installer last published by Offer.
        server_->Routes().Get("/d/.*", [](const httplib::Request&, httplib::Response& response) {
            std::lock_guard<std::mutex> guard(lock_);
            response.set_content(installer_, "application/octet-stream");
        });
        // The handler counts itself, then blocks up to 20 s until Release sets release_; wait_for
        // gives up lock_ while waiting, so other routes and the test keep working. The late body
        // comes after the client has already given up or cancelled.
        server_->Routes().Get("/stall/.*",
                              [](const httplib::Request&, httplib::Response& response) {
                                  std::unique_lock<std::mutex> lock(lock_);
                                  ++stalled_;
                                  released_.wait_for(lock, 20s, [] { return release_; });
                                  response.set_content("late", "application/octet-stream");
                              });
        server_->Start();
    }
    // Stalled handlers are released before the server is deleted, so none is still waiting inside
    // it.
    static void TearDownTestSuite() {
        Release();
        delete server_;
        delete authority_;
    }
    // Shared state is reset per test; release_ back to false makes the stall route block again.
    void SetUp() override {
        UpgradeTest::SetUp();
        ASSERT_TRUE(WriteSetting(kServiceBaseUrlKey, AnsiToWide(server_->BaseUrl())));
        ASSERT_TRUE(WriteSetting(kServiceCaFileKey, AnsiToWide(authority_->CertificateFile())));
        std::lock_guard<std::mutex> guard(lock_);
        release_ = false;
        stalled_ = 0;
        checks_ = 0;
    }
    // Releasing here frees any handler a test left stalled, instead of holding a server thread for
    // up to 20 s.
    void TearDown() override {
        Release();
        UpgradeTest::TearDown();
    }

    static fs::path TempHomeFolder();
    // The flag is set under the lock so a handler cannot check the predicate, miss the change and
    // then sleep; the notify may follow outside it.
    static void Release() {
        {
            std::lock_guard<std::mutex> guard(lock_);
            release_ = true;
        }
        released_.notify_all();
    }
    // Publishes `installer` at /d/ and answers the check with a newer version whose address is
    // `url` (relative ones below the server).
    void Offer(const fs::path& installer, const std::string& url, int force = 0) {
        // The file is read before taking the lock, which only guards the shared strings.
        const std::string bytes = FileText(installer);
        std::lock_guard<std::mutex> guard(lock_);
        installer_ = bytes;
        reply_ = R"({"ret":0,"data":{"app_version":"1.2.0","download_url":")" +
                 (url.rfind("/", 0) == 0 ? server_->BaseUrl() + url : url) +
                 R"(","force_upgrade":)" + std::to_string(force) + R"(,"sha256":")" +
                 Sha256(bytes) + R"(","size":)" + std::to_string(bytes.size()) + "}}";
    }
    static void SetReply(const std::string& reply) {
        std::lock_guard<std::mutex> guard(lock_);
        reply_ = reply;
    }
    static int Stalled() {
        std::lock_guard<std::mutex> guard(lock_);
        return stalled_;
    }
    static std::string Sha256(const std::string& bytes);

    // lock_ guards release_, stalled_, checks_, reply_ and installer_; released_ is signalled by
    // Release.
    static inline TestAuthority* authority_ = nullptr;
    static inline FixtureServer* server_ = nullptr;
    static inline std::mutex lock_;
    static inline std::condition_variable released_;
    static inline bool release_ = false;
    static inline int stalled_ = 0;
    static inline int checks_ = 0;
    static inline std::string reply_;
    static inline std::string installer_;
};

// Replies that offer nothing: a line says why, nothing is shown, even from the menu.
TEST_F(UpgradeFixtureTest, UnusableRepliesOfferNothing) {
    const struct {
        const char* reply;
        // Replies without a reason line are only checked for showing nothing.
        const char* line;  // expected on standard output; nullptr: no reason line
    } cases[] = {
        {R"({"ret":0,"data":{"app_version":"1.a.0","download_url":"https://h/s.sh","force_upgrade":0,"sha256":"00"}})",
         "upgrade: no upgrade offered: the version \"1.a.0\" is not usable"},
        {R"({"ret":0,"data":{"app_version":"2","download_url":"https://h/s.sh","force_upgrade":0}})",
         "fewer than three fields"},
        {R"({"ret":0,"data":{"force_upgrade":0}})", "the version \"\" is not usable"},
        {R"({"ret":0,"data":{"app_version":"1.2.0","force_upgrade":0,"sha256":"ab"}})",
         "no download_url"},
        {R"({"ret":0,"data":{"app_version":"1.2.0","download_url":"https://h/s.sh","sha256":"ab"}})",
         "force_upgrade is missing or not a number"},
        {R"({"ret":0,"data":{"app_version":"1.2.0","download_url":"https://h/s.sh","force_upgrade":"yes","sha256":"ab"}})",
         "force_upgrade is missing or not a number"},
        {R"({"ret":0,"data":{"app_version":"1.2.0","download_url":"https://h/s.sh","force_upgrade":1}})",
         "no sha256"},
        {R"({"ret":0,"data":{"app_version":"1.2.0","download_url":"https://h/s.sh","force_upgrade":0,"sha256":"ab","size":"big"}})",
         "size \"big\" is not a number of bytes"},
        {R"({"ret":1,"data":{"app_version":"9.9.9"}})", nullptr},
        {R"({"ret":"0","data":{"app_version":"9.9.9"}})", nullptr},
        {R"([1,2,3])", nullptr},
        {R"(not json)", nullptr},
    };
    // Even a menu check that offers nothing returns 0; RunEventsFor(20) gives any dialog the
    // chance to appear before the test asserts that none did.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        SetReply(c.reply);
        testing::internal::CaptureStdout();
        EXPECT_EQ(CheckFromMenu(Settings()), 0);
        const std::string out = testing::internal::GetCapturedStdout();
        if (c.line) {
            EXPECT_NE(out.find(c.line), std::string::npos) << out;
        }
        RunEventsFor(20);
        EXPECT_EQ(ModalWindow(), nullptr);
        EXPECT_TRUE(dialogTexts.empty());
    }
}

TEST_F(UpgradeFixtureTest, HostileFileNameLandsInTheDownloadFolder) {
    // The last segment, query included, decodes to "setup.sh?name=../../.bashrc", which holds a
    // "/", so the file takes the fallback name, palomarix-installer, inside the download folder.
    Offer(WriteInstaller("setup.sh"), "/d/setup.sh?name=..%2F..%2F.bashrc");
    AnswerSkinDialog(L"msgConfirm");
    EXPECT_EQ(CheckAtStart(Settings()), 0);
    EXPECT_TRUE(programEnded);
    EXPECT_EQ(Downloaded(), std::vector<std::string>{"palomarix-installer"});
    EXPECT_FALSE(fs::exists(home / ".bashrc"));
    EXPECT_FALSE(WaitForInstallerRecord().empty());
}

TEST_F(UpgradeFixtureTest, PlainHttpAddressIsNotFetched) {
    // A second server without TLS counts its requests; zero requests shows the address was refused
    // before any connection was made.
    FixtureServer plain;
    int requests = 0;
    plain.Routes().Get(".*", [&](const httplib::Request&, httplib::Response& response) {
        ++requests;
        response.set_content("#!/bin/sh\n", "application/octet-stream");
    });
    plain.Start();
    Offer(WriteInstaller("setup.sh"), plain.BaseUrl() + "/setup.sh");
    AnswerSkinDialog(L"msgConfirm");
    testing::internal::CaptureStderr();
    EXPECT_EQ(CheckAtStart(Settings()), 0);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("升级失败"), std::string::npos) << log;
    EXPECT_NE(log.find("not https"), std::string::npos) << log;
    EXPECT_EQ(requests, 0);
    EXPECT_FALSE(programEnded);
    EXPECT_TRUE(Downloaded().empty());
}

// A server that stops answering: the download gives up after the stall time-out.
TEST_F(UpgradeFixtureTest, DownloadSlowerThanTheTimeOutFails) {
    // The stall route never answers in time; with stallTimeout at 1 s, finishing in under 10 s
    // shows the download gave up long before the handler's 20 s wait, and Stalled() == 1 shows it
    // made exactly one request.
    Offer(WriteInstaller("setup.sh"), "/stall/setup.sh");
    DownloadSettings settings = Settings();
    settings.stallTimeout = 1s;
    AnswerSkinDialog(L"msgConfirm");
    testing::internal::CaptureStderr();
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(CheckAtStart(settings), 0);
    const auto took = std::chrono::steady_clock::now() - started;
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("升级失败"), std::string::npos) << log;
    EXPECT_LT(took, 10s);
    EXPECT_EQ(Stalled(), 1);
    EXPECT_FALSE(programEnded);
    EXPECT_TRUE(Downloaded().empty());
}

// While the check at start's download runs, a check from the menu opens no second one; the user
// then cancels: an unforced download leaves the program running, a forced one ends it.
TEST_F(UpgradeFixtureTest, OneOfferAtATimeAndCancelEndsOnlyAForcedUpgrade) {
    // Each pass starts from a fresh offer; the previous pass's Release left release_ true, so it
    // and stalled_ are reset here or the stall route would answer at once.
    for (const int force : {0, 1}) {
        SCOPED_TRACE(force ? "forced" : "not forced");
        programEnded = false;
        dialogTexts.clear();
        Offer(WriteInstaller("setup.sh"), "/stall/setup.sh", force);
        {
            std::lock_guard<std::mutex> guard(lock_);
            stalled_ = 0;
            release_ = false;
        }
        AnswerSkinDialog(L"msgConfirm");
        int menuResult = -2;
        bool secondDialog = true;
        Answer([&](QWidget* download) {
            // Waiting until the request reaches the stall route makes sure the download is running
            // when the menu check is made; the modal window staying the download dialog shows no
            // second one was opened.
            ASSERT_TRUE(WaitUntil([] { return Stalled() == 1; }, 5000));
            menuResult = CheckFromMenu(Settings());
            secondDialog = ModalWindow() != download;
            PressDialogButton(download, L"cancel");
        });
        EXPECT_EQ(CheckAtStart(Settings()), 0);
        EXPECT_EQ(menuResult, 0);
        EXPECT_FALSE(secondDialog);
        EXPECT_EQ(Stalled(), 1);
        EXPECT_EQ(programEnded.load(), force == 1);
        EXPECT_TRUE(Downloaded().empty());
        // Frees the stalled handler before the next pass publishes again.
        Release();
    }
}

// Lowercase hex, high nibble first: a byte 0x3c becomes "3c", so the 32-byte SHA-256 digest gives
// 64 characters.
std::string UpgradeFixtureTest::Sha256(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (unsigned i = 0; i < length; ++i) {
        text += kDigits[digest[i] >> 4];
        text += kDigits[digest[i] & 0xF];
    }
    return text;
}

// Falls back to /tmp when HOME is unset; the authority's files go below this folder.
fs::path UpgradeFixtureTest::TempHomeFolder() {
    const char* home = std::getenv("HOME");
    return fs::path(home ? home : "/tmp");
}

}  // namespace
